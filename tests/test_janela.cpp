// The Qt window as a view of the window controller, on Qt's offscreen platform: its layout, its
// texts and pictures, and the wiring of its events, with a real transfer over each transport
// against an emulated printer. The window's behaviour is tested through the controller.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <numeric>

#include "common/Versao.h"
#include "link/MapaSerialLinux.h"
#include "link/VigiaPortasLinux.h"
#include "qt/Aplicacao.h"
#include "qt/TfmMain.h"
#include "tests/apoio/EmuladorExterno.h"
#include "tests/apoio/ServidorTcp.h"
#include "tests/standin/ImagensSubstitutas.h"

namespace zq417 {
namespace {

namespace fs = std::filesystem;
using qt::TfmMain;
using teste::EmuladorExterno;

qt::Aplicacao* aplicacao = nullptr;

// Generous: these are waits for the emulator and the worker, not limits on their speed.
constexpr int EsperaMs = 20000;

bool Espera(const std::function<bool()>& condicao) {
  return QTest::qWaitFor(condicao, EsperaMs);
}

const QString AvisoEsperado = QString::fromUtf8(
    "Todos os dados da FLASH serão apagados!\r\n\nNÃO INTERROMPA O PROCESSO!\r\n\nÉ aconselhável "
    "fechar todos os aplicativos e não\r\nutilizar  o   computador  enquanto  a   atualização\r\n"
    "estiver ocorrendo.");
const QColor Azul(32, 112, 255);

// Records every box instead of showing it.
class CaixasGravadas final : public qt::Mensagens {
 public:
  std::vector<Caixa> caixas;
  bool confirma = false;  // the answer to a Sim/Não box

  RespostaCaixa Exibe(const Caixa& caixa) override {
    caixas.push_back(caixa);
    if (caixa.Botoes == BotoesCaixa::SimNao)
      return confirma ? RespostaCaixa::Sim : RespostaCaixa::Nao;
    return RespostaCaixa::Ok;
  }
};

class Janela : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta_ = fs::temp_directory_path() /
             ("zq417-janela-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(pasta_);
    fs::create_directories(pasta_);
    aplicacao->DefineCaixas(caixas);
  }
  void TearDown() override {
    janela.reset();
    fs::remove_all(pasta_);
  }

  // What the program's window works with, over the device folder `dev`: its ports and the watch
  // on them.
  static AmbienteJanela AmbienteNa(const fs::path& dev) {
    AmbienteJanela ambiente;
    ambiente.Mapa = std::make_unique<MapaSerialLinux>(dev.string());
    ambiente.Vigia = [dev](VigiaPortas::Aviso aviso, Relogio& relogio, std::string* motivo) {
      return VigiaPastaDispositivos(dev.string(), std::move(aviso), relogio, motivo);
    };
    return ambiente;
  }
  // The window as the program makes it, listing the ports of the test's device folder.
  void Abre() {
    janela = std::make_unique<TfmMain>(AmbienteNa(pasta_), caixas);
    janela->show();
  }
  void Conecta(int porta) {
    janela->edAddress->setText(QStringLiteral("127.0.0.1"));
    janela->edPorta->setText(QString::number(porta));
    janela->btConectar->click();
  }

  fs::path pasta_;
  CaixasGravadas caixas;
  std::unique_ptr<TfmMain> janela;
};

// --- The window as it starts ---------------------------------------------------------------------

TEST_F(Janela, LayoutDosControles) {
  Abre();
  // The layout's title, and the program's version where a user looks for it.
  EXPECT_EQ(janela->windowTitle(),
            QStringLiteral("ATUALIZADOR IMPRESSORAS ZQ417 ") +
                QString::fromUtf8(VersaoPrograma.data(), VersaoPrograma.size()));
  EXPECT_EQ(janela->size(), QSize(351, 470));
  EXPECT_EQ(janela->minimumSize(), janela->maximumSize());
  const Qt::WindowFlags flags = janela->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);

  // Left, top and, for the controls that do not size themselves to their text, the size.
  // Font: pixel height and family as the system resolves it (0: the control shows no text).
  const QString arial = QStringLiteral("Liberation Sans");
  const struct {
    QWidget* controle;
    QRect geometria;
    bool tamanhoFixo;
    int pixels;
    QString familia;
  } casos[] = {
      {janela->Image1, {7, 8, 145, 57}, true, 0, {}},
      {janela->lbMain, {261, 10, 0, 0}, false, 19, QStringLiteral("DejaVu Sans")},
      {janela->Bevel3, {16, 68, 321, 145}, true, 0, {}},
      {janela->Label1, {82, 74, 0, 0}, false, 16, arial},
      {janela->lbUSB, {33, 99, 0, 0}, false, 16, arial},
      {janela->cbPorta, {31, 118, 121, 27}, true, 16, arial},
      {janela->lbEthernet, {33, 155, 0, 0}, false, 16, arial},
      {janela->edAddress, {32, 174, 137, 27}, true, 16, arial},
      {janela->Label7, {171, 174, 0, 0}, false, 21, arial},
      {janela->edPorta, {180, 174, 73, 27}, true, 16, arial},
      {janela->btConectar, {260, 179, 63, 21}, true, 12, arial},
      {janela->Led, {6, 221, 22, 20}, true, 0, {}},
      {janela->Label4, {31, 221, 0, 0}, false, 16, arial},
      {janela->lbModelo, {183, 221, 0, 0}, false, 16, arial},
      {janela->LedAmarelo, {264, 227, 22, 20}, true, 0, {}},
      {janela->LedVermelho, {288, 227, 22, 20}, true, 0, {}},
      {janela->LedVerde, {312, 227, 22, 20}, true, 0, {}},
      {janela->Label2, {31, 241, 0, 0}, false, 16, arial},
      {janela->lbVersion, {183, 241, 0, 0}, false, 16, arial},
      {janela->lbMSG, {31, 265, 0, 0}, false, 16, arial},
      {janela->StaticText1, {16, 304, 321, 105}, true, 12, arial},
      {janela->ProgressBar, {16, 417, 145, 25}, true, 0, {}},
      {janela->lbAguarde, {9, 420, 0, 0}, false, 16, arial},
      {janela->btEnviar, {196, 417, 145, 43}, true, 19, arial},
      {janela->lbRelease, {7, 449, 0, 0}, false, 15, arial},
  };
  for (const auto& c : casos) {
    const QString nome = c.controle->objectName();
    SCOPED_TRACE(nome.toStdString());
    EXPECT_EQ(c.controle->pos(), c.geometria.topLeft());
    if (c.tamanhoFixo) {
      EXPECT_EQ(c.controle->size(), c.geometria.size());
    }
    if (c.pixels == 0) continue;
    EXPECT_EQ(c.controle->font().pixelSize(), c.pixels);
    EXPECT_TRUE(c.controle->font().bold());
    EXPECT_EQ(QFontInfo(c.controle->font()).family(), c.familia);
  }

  // Labels fit their text on one line.
  for (QLabel* rotulo : {janela->Label1, janela->Label4, janela->Label2, janela->lbMain}) {
    EXPECT_GE(rotulo->width(), rotulo->sizeHint().width()) << rotulo->objectName().toStdString();
    EXPECT_FALSE(rotulo->wordWrap());
  }

  // Focus moves through these five, in this order.
  std::vector<QWidget*> ordem;
  QWidget* w = janela->cbPorta;
  do {
    if (w->focusPolicy() & Qt::TabFocus) ordem.push_back(w);
    w = w->nextInFocusChain();
  } while (w != janela->cbPorta && ordem.size() < 10);
  EXPECT_EQ(ordem, (std::vector<QWidget*>{janela->cbPorta, janela->btEnviar, janela->edAddress,
                                          janela->edPorta, janela->btConectar}));
}

TEST_F(Janela, TextosEEstadosIniciais) {
  Abre();
  const struct {
    QLabel* rotulo;
    const char* texto;
  } textos[] = {
      {janela->Label1, " Porta de Comunicação "},
      {janela->lbUSB, "USB"},
      {janela->lbEthernet, "Ethernet"},
      {janela->Label7, ":"},
      {janela->Label4, "Modelo Detectado:"},
      {janela->Label2, "Versão Detectada:"},
      {janela->lbAguarde, "Aguarde..."},
      {janela->lbRelease, "VERSÃO TESTES 1"},
      {janela->lbMain, "V.01.00"},
      {janela->lbModelo, ""},
      {janela->lbVersion, ""},
  };
  for (const auto& t : textos)
    EXPECT_EQ(t.rotulo->text(), QString::fromUtf8(t.texto)) << t.rotulo->objectName().toStdString();
  EXPECT_EQ(janela->btEnviar->text(), QStringLiteral("Atualizar"));
  EXPECT_EQ(janela->btConectar->text(), QStringLiteral("Conectar"));
  EXPECT_EQ(janela->edPorta->text(), QStringLiteral("50000"));
  // Some private IPv4 address.
  const QString endereco = janela->edAddress->text();
  EXPECT_TRUE(QRegularExpression(
                  QStringLiteral(R"(^(10\.\d+|172\.(1[6-9]|2\d|3[01])|192\.168)\.\d+\.\d+$)"))
                  .match(endereco)
                  .hasMatch())
      << endereco.toStdString();

  // The warning: its text, and seven lines on screen, the blank ones included.
  EXPECT_EQ(janela->StaticText1->text(), AvisoEsperado);
  const QFontMetrics medidas(janela->StaticText1->font());
  const QRect area(0, 0, 1000, 1000);
  EXPECT_EQ(
      medidas.boundingRect(area, Qt::AlignLeft | Qt::AlignTop, AvisoEsperado).height(),
      medidas.boundingRect(area, Qt::AlignLeft | Qt::AlignTop, "1\n2\n3\n4\n5\n6\n7").height());
  EXPECT_LE(medidas.boundingRect(area, Qt::AlignLeft | Qt::AlignTop, AvisoEsperado).width(),
            janela->StaticText1->width());

  // Shown and hidden, enabled and disabled.
  for (QWidget* oculto :
       {static_cast<QWidget*>(janela->lbMSG), (QWidget*)janela->ProgressBar,
        (QWidget*)janela->lbAguarde, (QWidget*)janela->lbRelease, (QWidget*)janela->LedAmarelo,
        (QWidget*)janela->LedVermelho, (QWidget*)janela->LedVerde})
    EXPECT_TRUE(oculto->isHidden()) << oculto->objectName().toStdString();
  EXPECT_TRUE(janela->Led->isVisible());
  EXPECT_FALSE(janela->btEnviar->isEnabled());
  EXPECT_EQ(janela->ProgressBar->minimum(), 0);
  EXPECT_EQ(janela->ProgressBar->maximum(), 100);

  // FormShow has made these blue.
  for (QLabel* azul : {janela->lbMain, janela->lbRelease, janela->lbMSG})
    EXPECT_EQ(azul->palette().color(QPalette::WindowText), Azul)
        << azul->objectName().toStdString();
  EXPECT_EQ(janela->Label1->palette().color(QPalette::WindowText),
            janela->palette().color(QPalette::WindowText));

  // No serial port: the network way is open, and nothing runs until a connection is made.
  EXPECT_EQ(janela->cbPorta->count(), 0);
  EXPECT_FALSE(janela->cbPorta->isEnabled());
  EXPECT_FALSE(janela->lbUSB->isEnabled());
  for (QWidget* rede : {static_cast<QWidget*>(janela->edAddress), (QWidget*)janela->edPorta,
                        (QWidget*)janela->btConectar, (QWidget*)janela->lbEthernet})
    EXPECT_TRUE(rede->isEnabled()) << rede->objectName().toStdString();
  EXPECT_FALSE(janela->Controlador().TemTeste());
  EXPECT_TRUE(caixas.caixas.empty());
}

TEST_F(Janela, ImagensEIcone) {
  Abre();
  // Each lamp in its colour, judged by its centre pixel.
  const auto espalhamento = [](const QColor& c) {
    return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
  };
  const struct {
    qt::ControleFigura* lampada;
    std::function<bool(const QColor&)> daCor;
  } lampadas[] = {
      {janela->Led, [&](const QColor& c) { return espalhamento(c) < 16; }},
      {janela->LedAmarelo,
       [](const QColor& c) { return c.red() > c.blue() + 60 && c.green() > c.blue() + 60; }},
      {janela->LedVermelho,
       [](const QColor& c) { return c.red() > c.green() + 60 && c.red() > c.blue() + 60; }},
      {janela->LedVerde,
       [](const QColor& c) { return c.green() > c.red() + 60 && c.green() > c.blue() + 60; }},
  };
  for (const auto& l : lampadas) {
    SCOPED_TRACE(l.lampada->objectName().toStdString());
    const QImage imagem = l.lampada->picture().toImage();
    ASSERT_EQ(imagem.size(), QSize(17, 16));
    EXPECT_EQ(imagem.pixelColor(0, 15), QColor(Qt::white)) << "white is the transparent colour";
    EXPECT_EQ(l.lampada->AreaDesenho(), QRect(0, 0, 22, 20)) << "stretched";
    EXPECT_TRUE(l.daCor(imagem.pixelColor(8, 8)));
  }
  EXPECT_EQ(janela->Image1->picture().size(), QSize(867, 298));
  EXPECT_EQ(janela->Image1->AreaDesenho(), QRect(0, 0, 145, 49)) << "proportions kept";

  const QList<QSize> tamanhos = QApplication::windowIcon().availableSizes();
  for (const int lado : {16, 24, 32, 48, 64})
    EXPECT_TRUE(tamanhos.contains(QSize(lado, lado))) << lado;
  EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Atualizador ZQ417"));
}

TEST_F(Janela, ErroQueEscapaDeUmEventoVaiParaACaixaPadrao) {
  class Falha : public QObject {
   public:
    std::function<void()> lanca;
    bool event(QEvent* e) override {
      if (e->type() == QEvent::User) lanca();
      return QObject::event(e);
    }
  } objeto;
  const struct {
    std::function<void()> lanca;
    std::string texto;
  } casos[] = {{[] { throw std::runtime_error("falhou aqui"); }, "falhou aqui"},
               {[] { throw 42; }, ""}};
  for (const auto& c : casos) {
    caixas.caixas.clear();
    objeto.lanca = c.lanca;
    QEvent evento(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&objeto, &evento));
    EXPECT_EQ(
        caixas.caixas,
        (std::vector<Caixa>{{"Atualizador ZQ417", c.texto, IconeCaixa::Erro, BotoesCaixa::Ok}}));
  }
  // And the program goes on: events are still served.
  bool servido = false;
  QTimer::singleShot(0, [&] { servido = true; });
  EXPECT_TRUE(Espera([&] { return servido; }));
}

// --- Closing -------------------------------------------------------------------------------------

TEST_F(Janela, FecharComAImpressoraDeRedeCalada) {
  teste::ServidorTcp muda;  // takes the connection and never answers
  Abre();
  Conecta(muda.Porta());
  ASSERT_TRUE(janela->Controlador().ImpressoraLigada().ModoRede());
  ASSERT_TRUE(janela->Controlador().TemTeste());
  muda.Aceita();
  // The model query is on its way: the worker now waits for an answer that never comes.
  EXPECT_FALSE(muda.Recebe(2, std::chrono::seconds(10)).empty());
  // Closing does not wait out the printer's silence: the promise is under 2 s, whatever
  // detection is doing.
  const auto inicio = std::chrono::steady_clock::now();
  janela->close();
  janela.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(2));
  EXPECT_TRUE(caixas.caixas.empty());
}

// --- Updating, for real, over each transport -----------------------------------------------------

enum class Via { Pty, Tcp };

class Atualizacao : public Janela, public ::testing::WithParamInterface<Via> {};

TEST_P(Atualizacao, AtualizarSimAtualizada) {
  teste::GravaImagensSubstitutas(pasta_ / "firmware");
  std::optional<EmuladorExterno> impressora;
  AmbienteJanela ambiente = AmbienteNa(pasta_);
  ambiente.Firmware = FonteDaPasta(pasta_ / "firmware");
  if (GetParam() == Via::Pty) impressora = EmuladorExterno::Pty(pasta_ / "zq4170");
  janela = std::make_unique<TfmMain>(std::move(ambiente), caixas);
  janela->show();
  if (GetParam() == Via::Tcp) {
    impressora = EmuladorExterno::Tcp(pasta_ / "tcp.log.json");
    Conecta(impressora->Porta());
    EXPECT_FALSE(janela->btConectar->isEnabled());
  } else {
    EXPECT_EQ(janela->cbPorta->currentText(), QStringLiteral("zq4170"));
  }
  ASSERT_TRUE(Espera([&] { return janela->btEnviar->isEnabled(); }));
  EXPECT_EQ(janela->lbModelo->text(), QStringLiteral("ZQ417 L"));
  EXPECT_EQ(janela->lbVersion->text(), QStringLiteral("03.10.00 (01/02/2016)"));
  EXPECT_EQ(janela->lbMSG->text(), QString::fromUtf8("Nova versão: 03.20.00 (04/10/2017)"));

  QSignalSpy termina(janela.get(), &TfmMain::AplicacaoTermina);
  std::vector<int> posicoes;
  QObject::connect(janela->ProgressBar, &QProgressBar::valueChanged, janela.get(),
                   [&](int v) { posicoes.push_back(v); });
  // While "Aguarde..." shows (the printer's 5000 ms erase and the wait for its ready text) and
  // while the blocks go out, the window handles its events: a timer ticks, and a close is refused.
  int ticksAguardando = 0, ticksEnviando = 0;
  bool fechou = false;
  QTimer relogio;
  QObject::connect(&relogio, &QTimer::timeout, [&] {
    if (janela->lbAguarde->isVisible()) ++ticksAguardando;
    if (!janela->ProgressBar->isVisible()) return;
    ++ticksEnviando;
    janela->close();
    fechou = fechou || !janela->isVisible();
    EXPECT_FALSE(janela->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(janela->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(janela->btEnviar->isEnabled());
  });
  relogio.start(50);
  caixas.confirma = true;
  janela->btEnviar->click();
  // A whole transfer over the serial line takes about 24 s: the wait is a hang guard.
  ASSERT_TRUE(QTest::qWaitFor([&] { return termina.count() == 1; }, 90000));

  const Caixa confirmacao{"Confirmação", "Confirma atualização?", IconeCaixa::Pergunta,
                          BotoesCaixa::SimNao};
  const Caixa sucesso{
      "Aviso", "Arquivo transferido com sucesso!\r\n\nA impressora se reiniciará automaticamente!",
      IconeCaixa::Informacao, BotoesCaixa::Ok};
  EXPECT_EQ(caixas.caixas, (std::vector<Caixa>{confirmacao, sucesso}));
  EXPECT_EQ(janela->Controlador().UltimaTransferencia(), ResultadoTransferencia::Sucesso);
  // Events all along: dozens of ticks through the 5 s of "Aguarde...", several while sending.
  EXPECT_GE(ticksAguardando, 10);
  EXPECT_GE(ticksEnviando, 3);
  EXPECT_FALSE(fechou);
  // The bar went 0, 1, ..., 224 over a range of 225 blocks, and is hidden at the end.
  std::vector<int> esperado(225);
  std::iota(esperado.begin(), esperado.end(), 0);
  posicoes.erase(std::unique(posicoes.begin(), posicoes.end()), posicoes.end());
  if (!posicoes.empty() && posicoes.front() == 1) posicoes.insert(posicoes.begin(), 0);
  EXPECT_EQ(posicoes, esperado);
  EXPECT_EQ(janela->ProgressBar->maximum(), 225);
  EXPECT_FALSE(janela->ProgressBar->isVisible());
  EXPECT_FALSE(janela->lbAguarde->isVisible());

  const std::vector<std::uint8_t> recebida = impressora->Recebida();
  const auto certa = teste::GeraImagemSubstituta(*ModeloPorCodigo(20001));
  ASSERT_EQ(recebida.size(), 225u * 1024);
  EXPECT_TRUE(std::equal(certa.begin(), certa.end(), recebida.begin()));
}

INSTANTIATE_TEST_SUITE_P(Vias, Atualizacao, ::testing::Values(Via::Pty, Via::Tcp),
                         [](const auto& info) { return info.param == Via::Pty ? "Pty" : "Tcp"; });

// --- A printer plugged in after the window opened ----------------------------------------------

// Started with nothing plugged in: the printer's port appears in the device folder and the window
// finds it and identifies the printer; the port goes and the window lets the printer go; the
// printer comes back on the same port and is updated, with the exact image.
TEST_F(Janela, ImpressoraLigadaDepoisDeAberta) {
  teste::GravaImagensSubstitutas(pasta_ / "firmware");
  const fs::path dev = pasta_ / "dev";
  fs::create_directories(dev);
  AmbienteJanela ambiente = AmbienteNa(dev);
  ambiente.Firmware = FonteDaPasta(pasta_ / "firmware");
  janela = std::make_unique<TfmMain>(std::move(ambiente), caixas);
  janela->show();
  ASSERT_TRUE(janela->Controlador().SeguePortas());
  ASSERT_EQ(janela->cbPorta->count(), 0);
  ASSERT_TRUE(janela->btConectar->isEnabled());

  const auto identificada = [&] {
    EXPECT_EQ(janela->cbPorta->count(), 1);
    EXPECT_EQ(janela->cbPorta->currentText(), QStringLiteral("zq4170"));
    EXPECT_TRUE(janela->cbPorta->isEnabled());
    EXPECT_FALSE(janela->btConectar->isEnabled());
    EXPECT_FALSE(janela->edAddress->isEnabled());
    EXPECT_EQ(janela->lbModelo->text(), QStringLiteral("ZQ417 L"));
    EXPECT_EQ(janela->lbVersion->text(), QStringLiteral("03.10.00 (01/02/2016)"));
    EXPECT_EQ(janela->lbMSG->text(), QString::fromUtf8("Nova versão: 03.20.00 (04/10/2017)"));
  };
  std::optional<EmuladorExterno> impressora = EmuladorExterno::Pty(dev / "zq4170");
  ASSERT_TRUE(Espera([&] { return janela->btEnviar->isEnabled(); }));
  identificada();
  EXPECT_EQ(impressora->Pacotes(),
            (std::vector<std::string>{"model_query", "model_query", "version_query"}));

  // Unplugged (the emulator ends, its link goes with it): nothing of the printer stays.
  ASSERT_TRUE(Espera([&] { return janela->cbPorta->count() == 0; }));
  EXPECT_EQ(janela->lbModelo->text(), QString());
  EXPECT_EQ(janela->lbVersion->text(), QString());
  EXPECT_TRUE(janela->lbMSG->isVisible());
  EXPECT_EQ(janela->lbMSG->text(), QStringLiteral("Impressora desconectada."));
  EXPECT_FALSE(janela->btEnviar->isEnabled());
  EXPECT_FALSE(janela->Controlador().ImpressoraLigada().PortaAberta());
  EXPECT_FALSE(janela->Controlador().ImprDetectada());
  EXPECT_TRUE(janela->btConectar->isEnabled());
  EXPECT_TRUE(caixas.caixas.empty());

  // Plugged in again on the same port: found, identified, and updated.
  impressora = EmuladorExterno::Pty(dev / "zq4170");
  ASSERT_TRUE(Espera([&] { return janela->btEnviar->isEnabled(); }));
  identificada();
  QSignalSpy termina(janela.get(), &TfmMain::AplicacaoTermina);
  caixas.confirma = true;
  janela->btEnviar->click();
  // A whole transfer over the serial line takes about 24 s: the wait is a hang guard.
  ASSERT_TRUE(QTest::qWaitFor([&] { return termina.count() == 1; }, 90000));
  EXPECT_EQ(janela->Controlador().UltimaTransferencia(), ResultadoTransferencia::Sucesso);
  const std::vector<std::uint8_t> recebida = impressora->Recebida();
  const auto certa = teste::GeraImagemSubstituta(*ModeloPorCodigo(20001));
  ASSERT_EQ(recebida.size(), 225u * 1024);
  EXPECT_TRUE(std::equal(certa.begin(), certa.end(), recebida.begin()));
  EXPECT_TRUE(std::all_of(recebida.begin() + static_cast<long>(certa.size()), recebida.end(),
                          [](std::uint8_t b) { return b == 0; }));
}

// --- The real boxes ------------------------------------------------------------------------------

TEST(CaixasQt, TitulosIconesEBotoesEmPortugues) {
  const struct {
    Caixa caixa;
    QMessageBox::Icon icone;
    QStringList botoes;
    QString clica;
    RespostaCaixa resposta;
  } casos[] = {
      {{"Erro", "e", IconeCaixa::Erro, BotoesCaixa::Ok},
       QMessageBox::Critical,
       {QStringLiteral("OK")},
       QStringLiteral("OK"),
       RespostaCaixa::Ok},
      {{"Confirmação", "c", IconeCaixa::Pergunta, BotoesCaixa::SimNao},
       QMessageBox::Question,
       {QStringLiteral("Sim"), QString::fromUtf8("Não")},
       QStringLiteral("Sim"),
       RespostaCaixa::Sim},
      {{"Confirmação", "c", IconeCaixa::Pergunta, BotoesCaixa::SimNao},
       QMessageBox::Question,
       {QStringLiteral("Sim"), QString::fromUtf8("Não")},
       QString::fromUtf8("Não"),
       RespostaCaixa::Nao},
      {{"Aviso", "a", IconeCaixa::Informacao, BotoesCaixa::Ok},
       QMessageBox::Information,
       {QStringLiteral("OK")},
       QStringLiteral("OK"),
       RespostaCaixa::Ok},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caixa.Titulo + " " + c.clica.toStdString());
    QString titulo;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    QStringList botoes;
    bool modal = false;
    QTimer responde;
    QObject::connect(&responde, &QTimer::timeout, [&] {
      auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!caixa) return;
      responde.stop();
      titulo = caixa->windowTitle();
      icone = caixa->icon();
      modal = caixa->isModal();
      for (QAbstractButton* b : caixa->buttons())
        if (b->isVisible()) botoes << b->text();
      for (QAbstractButton* b : caixa->buttons())
        if (b->text() == c.clica) b->click();
    });
    responde.start(10);
    qt::MensagensQt caixasQt;
    const RespostaCaixa resposta = caixasQt.Exibe(c.caixa);
    EXPECT_EQ(titulo.toStdString(), c.caixa.Titulo);
    EXPECT_EQ(icone, c.icone);
    EXPECT_TRUE(modal);
    botoes.sort();
    QStringList esperados = c.botoes;
    esperados.sort();
    EXPECT_EQ(botoes, esperados);
    EXPECT_EQ(resposta, c.resposta);
  }
}

}  // namespace
}  // namespace zq417

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // A window test never needs a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  zq417::qt::Aplicacao aplicacao(argc, argv);
  zq417::aplicacao = &aplicacao;
  return RUN_ALL_TESTS();
}
