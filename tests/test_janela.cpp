// The window on Qt's offscreen platform, against emulated printers on pseudo-terminals of the
// test's own and on loopback TCP.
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
#include <fstream>
#include <functional>
#include <numeric>

#include "Aplicacao.h"
#include "MapaSerialLinux.h"
#include "TfmMain.h"
#include "apoio/Emulador.h"
#include "apoio/ServidorTcp.h"
#include "standin/ImagensSubstitutas.h"

namespace zq417 {
namespace {

namespace fs = std::filesystem;
using app::BotoesCaixa;
using app::Caixa;
using app::IconeCaixa;
using app::TfmMain;
using teste::Emulador;

app::Aplicacao* aplicacao = nullptr;

// Generous: these are waits for the emulator and the worker, not limits on their speed.
constexpr int EsperaMs = 20000;

bool Espera(const std::function<bool()>& condicao) {
  return QTest::qWaitFor(condicao, EsperaMs);
}

const QString AvisoEsperado = QString::fromUtf8(
    "Todos os dados da FLASH serão apagados!\r\n\nNÃO INTERROMPA O PROCESSO!\r\n\nÉ aconselhável "
    "fechar todos os aplicativos e não\r\nutilizar  o   computador  enquanto  a   atualização\r\n"
    "estiver ocorrendo.");
const QString ErroConexao = QString::fromUtf8("Erro de Conexão\r\nImpressora não encontrada!");
const QString OfertaEsperada = QString::fromUtf8("Nova versão: 03.20.00 (04/10/2017)");
const QString JaAtualizada = QString::fromUtf8("Impressora já possui versão atualizada");
const QColor Azul(32, 112, 255);

// Records every box instead of showing it, and whether a window was already on screen.
class CaixasGravadas final : public app::Mensagens {
 public:
  struct Registro {
    Caixa caixa;
    bool janelaVisivel;
  };
  std::vector<Registro> registros;

  bool confirma = false;  // the answer to a Sim/Não box

  app::RespostaCaixa Exibe(const Caixa& caixa) override {
    bool visivel = false;
    for (QWidget* w : QApplication::topLevelWidgets()) visivel = visivel || w->isVisible();
    registros.push_back({caixa, visivel});
    if (caixa.Botoes == BotoesCaixa::SimNao)
      return confirma ? app::RespostaCaixa::Sim : app::RespostaCaixa::Nao;
    return app::RespostaCaixa::Ok;
  }
  std::vector<Caixa> Caixas() const {
    std::vector<Caixa> c;
    for (const auto& r : registros) c.push_back(r.caixa);
    return c;
  }
};

Caixa CaixaErro(const QString& texto) {
  return {QStringLiteral("Erro"), texto, IconeCaixa::Erro, BotoesCaixa::Ok};
}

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

  // The window as the program makes it, listing the ports of the test's device folder.
  void Abre() {
    janela = std::make_unique<TfmMain>(std::make_unique<MapaSerialLinux>(pasta_.string()), caixas);
    entregas = std::make_unique<QSignalSpy>(janela.get(), &TfmMain::IdentificacaoEntregue);
    janela->show();
  }
  Emulador Impressora(const std::string& nome, std::vector<std::string> extras = {}) {
    return Emulador::Pty(pasta_ / nome, std::move(extras));
  }
  void Conecta(int porta, const QString& endereco = QStringLiteral("127.0.0.1")) {
    janela->edAddress->setText(endereco);
    janela->edPorta->setText(QString::number(porta));
    janela->btConectar->click();
  }
  // The user picks the port at `indice` in the selector.
  void Escolhe(int indice) {
    janela->cbPorta->setCurrentIndex(indice);
    emit janela->cbPorta->activated(indice);
  }
  bool EsperaEntregas(int n) {
    return Espera([&] { return entregas->count() >= n; });
  }
  bool UltimaEntrega() const { return entregas->last().at(0).toBool(); }
  bool LampadaVerde() const {
    return janela->Led->picture().toImage() == janela->LedVerde->picture().toImage();
  }

  fs::path pasta_;
  CaixasGravadas caixas;
  std::unique_ptr<TfmMain> janela;
  std::unique_ptr<QSignalSpy> entregas;
};

// --- The window as it starts -----------------------------------------------------------------

TEST_F(Janela, LayoutDosControles) {
  Abre();
  EXPECT_EQ(janela->windowTitle(), QStringLiteral("ATUALIZADOR IMPRESSORAS ZQ417 "));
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
  EXPECT_FALSE(janela->TemTeste());
  EXPECT_TRUE(janela->TimerNoImpr->isActive());
  EXPECT_EQ(janela->TimerNoImpr->interval(), 500);
  EXPECT_TRUE(caixas.registros.empty());
}

TEST_F(Janela, ImagensEIcone) {
  Abre();
  // Each lamp in its colour, judged by its centre pixel.
  const auto espalhamento = [](const QColor& c) {
    return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
  };
  const struct {
    app::Imagem* lampada;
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

TEST_F(Janela, LampadaPiscaSemImpressora) {
  Abre();
  std::vector<bool> oculta;
  QObject::connect(janela->TimerNoImpr, &QTimer::timeout, janela.get(),
                   [&] { oculta.push_back(janela->Led->isHidden()); });
  ASSERT_TRUE(Espera([&] { return oculta.size() >= 3; }));
  EXPECT_EQ(oculta[0], !oculta[1]);
  EXPECT_EQ(oculta[1], !oculta[2]);
  EXPECT_TRUE(janela->TimerNoImpr->isActive());
  EXPECT_FALSE(LampadaVerde());
  EXPECT_TRUE(janela->lbModelo->text().isEmpty());
}

// --- Detection ---------------------------------------------------------------------------------

enum class Via { Pty, Tcp };

class Deteccao : public Janela, public ::testing::WithParamInterface<Via> {};

TEST_P(Deteccao, IdentificaEOfereceAAtualizacao) {
  std::optional<Emulador> impressora;
  if (GetParam() == Via::Pty) {
    impressora = Impressora("zq4170");
    Abre();
    EXPECT_EQ(janela->cbPorta->currentText(), QStringLiteral("zq4170"));
    EXPECT_TRUE(janela->cbPorta->isEnabled());
    for (QWidget* rede : {static_cast<QWidget*>(janela->edAddress), (QWidget*)janela->edPorta,
                          (QWidget*)janela->btConectar, (QWidget*)janela->lbEthernet})
      EXPECT_FALSE(rede->isEnabled()) << rede->objectName().toStdString();
  } else {
    impressora = Emulador::Tcp(pasta_ / "tcp.log.json");
    Abre();
    Conecta(impressora->Porta());
    EXPECT_FALSE(janela->btConectar->isEnabled());
    EXPECT_TRUE(janela->Link().ModoRede());
  }
  EXPECT_TRUE(janela->TemTeste());

  // The ticks of the lamp's timer, counted from the hand-over.
  QSignalSpy ticks(janela->TimerNoImpr, &QTimer::timeout);
  int ticksNaEntrega = -1;
  QObject::connect(janela.get(), &TfmMain::IdentificacaoEntregue, janela.get(),
                   [&] { ticksNaEntrega = static_cast<int>(ticks.count()); });

  ASSERT_TRUE(EsperaEntregas(1));
  EXPECT_TRUE(UltimaEntrega());
  EXPECT_EQ(janela->lbModelo->text(), QStringLiteral("ZQ417 L"));
  EXPECT_EQ(janela->lbVersion->text(), QStringLiteral("03.10.00 (01/02/2016)"));
  EXPECT_FALSE(janela->lbMSG->isHidden());
  EXPECT_EQ(janela->lbMSG->text(), OfertaEsperada);
  EXPECT_GE(janela->lbMSG->width(), janela->lbMSG->sizeHint().width());
  EXPECT_TRUE(janela->btEnviar->isEnabled());

  // Green and steady by the first tick after the hand-over at the latest.
  ASSERT_TRUE(Espera([&] { return !janela->TimerNoImpr->isActive(); }));
  EXPECT_LE(ticks.count() - ticksNaEntrega, 1);
  EXPECT_FALSE(janela->Led->isHidden());
  EXPECT_TRUE(LampadaVerde());
  EXPECT_TRUE(caixas.registros.empty());

  janela->EncerraTeste();
  EXPECT_EQ(impressora->Pacotes(),
            (std::vector<std::string>{"model_query", "model_query", "version_query"}));
}

INSTANTIATE_TEST_SUITE_P(Vias, Deteccao, ::testing::Values(Via::Pty, Via::Tcp),
                         [](const auto& info) {
                           return info.param == Via::Pty ? std::string("Pty") : "Tcp";
                         });

TEST_F(Janela, ImpressoraJaAtualizada) {
  const struct {
    const char* data;
  } casos[] = {{"04/10/2017 00:00:00"}, {"04/10/2017 23:59:59"}, {"05/10/2017 00:00:00"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.data);
    auto impressora = Impressora("zq4170", {"--version", "03.20.00", "--date", c.data});
    Abre();
    ASSERT_TRUE(EsperaEntregas(1));
    EXPECT_TRUE(UltimaEntrega());
    EXPECT_EQ(janela->lbVersion->text(),
              QStringLiteral("03.20.00 (%1)").arg(QString::fromLatin1(c.data).left(10)));
    EXPECT_EQ(janela->lbMSG->text(), JaAtualizada);
    EXPECT_FALSE(janela->lbMSG->isHidden());
    EXPECT_FALSE(janela->btEnviar->isEnabled());
    janela.reset();
  }
}

// Success, failure, success, and a success that offers nothing, on one window.
TEST_F(Janela, PassagensSucessivasAtualizamOQuadro) {
  auto antiga = Impressora("zq4170");
  auto muda = Impressora("zq4171", {"--on", "model=silence"});
  auto atual = Impressora("zq4172", {"--version", "03.20.00", "--date", "05/10/2017 08:00:00"});
  Abre();
  ASSERT_EQ(janela->cbPorta->count(), 3);
  ASSERT_TRUE(EsperaEntregas(1));
  ASSERT_TRUE(UltimaEntrega());
  ASSERT_TRUE(Espera([&] { return LampadaVerde() && !janela->TimerNoImpr->isActive(); }));

  Escolhe(1);
  ASSERT_TRUE(EsperaEntregas(2));
  EXPECT_FALSE(UltimaEntrega());
  EXPECT_FALSE(janela->ImprDetectada());
  EXPECT_EQ(janela->lbModelo->text(), QString());
  EXPECT_EQ(janela->lbVersion->text(), QString());
  EXPECT_FALSE(janela->btEnviar->isEnabled());
  EXPECT_FALSE(janela->lbMSG->isHidden()) << "the last verdict stays";
  EXPECT_EQ(janela->lbMSG->text(), OfertaEsperada);
  // The green lamp blinks now.
  EXPECT_TRUE(janela->TimerNoImpr->isActive());
  const bool oculta = janela->Led->isHidden();
  janela->TimerNoImprTimer();
  EXPECT_EQ(janela->Led->isHidden(), !oculta);
  janela->TimerNoImprTimer();
  EXPECT_EQ(janela->Led->isHidden(), oculta);
  EXPECT_TRUE(LampadaVerde());

  Escolhe(0);
  ASSERT_TRUE(EsperaEntregas(3));
  EXPECT_TRUE(UltimaEntrega());
  EXPECT_EQ(janela->lbMSG->text(), OfertaEsperada);
  EXPECT_TRUE(janela->btEnviar->isEnabled());

  Escolhe(2);
  ASSERT_TRUE(EsperaEntregas(4));
  EXPECT_TRUE(UltimaEntrega());
  EXPECT_EQ(janela->lbVersion->text(), QStringLiteral("03.20.00 (05/10/2017)"));
  EXPECT_EQ(janela->lbMSG->text(), JaAtualizada);
  EXPECT_TRUE(janela->btEnviar->isEnabled()) << "a success that offers nothing leaves it";
  EXPECT_TRUE(caixas.registros.empty());
}

TEST_F(Janela, EncerraTesteEsperaAPassagemInteira) {
  auto impressora = Impressora("zq4170", {"--reply-delay", "50"});
  Abre();
  ASSERT_TRUE(janela->TemTeste());
  // No event is served here: the hand-over can only run inside the wait.
  janela->EncerraTeste();
  EXPECT_FALSE(janela->TemTeste());
  ASSERT_EQ(entregas->count(), 1);
  EXPECT_TRUE(UltimaEntrega());
  EXPECT_EQ(janela->lbModelo->text(), QStringLiteral("ZQ417 L"));
  janela->EncerraTeste();  // no worker: nothing
  EXPECT_EQ(entregas->count(), 1);
  EXPECT_EQ(impressora.Pacotes(),
            (std::vector<std::string>{"model_query", "model_query", "version_query"}));
}

TEST_F(Janela, DuasTrocasRapidasDeixamUmSoTrabalhador) {
  auto a = Impressora("zq4170");
  auto b = Impressora("zq4171", {"--version", "03.00.00", "--date", "01/01/2015 00:00:00"});
  Abre();
  QTest::keyClick(janela->cbPorta, Qt::Key_Down);
  QTest::keyClick(janela->cbPorta, Qt::Key_Up);
  EXPECT_EQ(janela->cbPorta->currentIndex(), 0);
  EXPECT_TRUE(janela->TemTeste());
  ASSERT_TRUE(EsperaEntregas(3));
  EXPECT_TRUE(UltimaEntrega());
  EXPECT_EQ(janela->lbVersion->text(), QStringLiteral("03.10.00 (01/02/2016)"));
  janela->EncerraTeste();
  EXPECT_EQ(entregas->count(), 3);
  // Every pass ran whole before its port was closed.
  const std::vector<std::string> passagem{"model_query", "model_query", "version_query"};
  std::vector<std::string> duas = passagem;
  duas.insert(duas.end(), passagem.begin(), passagem.end());
  EXPECT_EQ(a.Pacotes(), duas);
  EXPECT_EQ(b.Pacotes(), passagem);
}

TEST_F(Janela, TrocaDePortaDuranteATransferenciaNaoChegaAoLink) {
  auto a = Impressora("zq4170");
  auto b = Impressora("zq4171");
  Abre();
  ASSERT_TRUE(EsperaEntregas(1));
  janela->EncerraTeste();
  janela->DefineTransferenciaEmCurso(true);
  Escolhe(1);
  EXPECT_FALSE(janela->TemTeste());
  EXPECT_EQ(janela->cbPorta->currentIndex(), 1);
  // The transfer's packets still reach the first printer.
  const std::uint8_t consulta[] = {0x1B, 0xC3};
  ASSERT_EQ(janela->Link().EnviaDados(consulta, 2), 1);
  AreaResposta resposta{};
  ASSERT_TRUE(Espera([&] { return janela->Link().LeResposta(resposta) > 0; }));
  EXPECT_EQ(resposta[0], ':');
  EXPECT_EQ(a.Pacotes().size(), 4u);
  EXPECT_TRUE(b.Pacotes().empty());
}

// --- Errors --------------------------------------------------------------------------------------

TEST_F(Janela, PortaQueNaoAbre) {
  fs::create_symlink(pasta_ / "nao-existe", pasta_ / "zq4170");
  auto impressora = Impressora("zq4171");
  Abre();
  ASSERT_EQ(caixas.registros.size(), 1u);
  EXPECT_EQ(caixas.registros[0].caixa, CaixaErro(QStringLiteral("Erro ao abrir porta zq4170.")));
  EXPECT_FALSE(caixas.registros[0].janelaVisivel) << "shown before the window";
  EXPECT_EQ(janela->cbPorta->currentIndex(), 0);
  EXPECT_TRUE(janela->cbPorta->isEnabled());
  EXPECT_FALSE(janela->TemTeste());
  EXPECT_FALSE(janela->Link().PortaAberta());
  EXPECT_FALSE(janela->btConectar->isEnabled());
  EXPECT_TRUE(janela->TimerNoImpr->isActive());

  Escolhe(1);
  EXPECT_TRUE(janela->TemTeste());
  ASSERT_TRUE(EsperaEntregas(1));
  EXPECT_TRUE(UltimaEntrega());

  Escolhe(0);  // back to the broken one: the worker is stopped, the port closed, the error shown
  EXPECT_FALSE(janela->TemTeste());
  EXPECT_FALSE(janela->Link().PortaAberta());
  EXPECT_EQ(caixas.Caixas().back(), CaixaErro(QStringLiteral("Erro ao abrir porta zq4170.")));
  EXPECT_EQ(janela->lbModelo->text(), QStringLiteral("ZQ417 L")) << "the display stays";
}

TEST_F(Janela, PortaTcpQueNaoEUmNumero) {
  teste::ServidorTcp servidor;  // would take the connection if one were tried
  Abre();
  const QString portaComLetra = QString::number(servidor.Porta()) + QStringLiteral("x");
  for (const QString& texto : {QStringLiteral("abc"), QString(), QStringLiteral(" "),
                               QStringLiteral("1.5"), QStringLiteral("0x10"), portaComLetra}) {
    SCOPED_TRACE(texto.toStdString());
    caixas.registros.clear();
    janela->edAddress->setText(QStringLiteral("127.0.0.1"));
    janela->edPorta->setText(texto);
    janela->btConectar->click();
    // The default error box: the application's title and the conversion's own message.
    ASSERT_EQ(caixas.registros.size(), 1u);
    EXPECT_EQ(caixas.registros[0].caixa,
              (Caixa{QStringLiteral("Atualizador ZQ417"),
                     QStringLiteral("'%1' não é um valor inteiro válido").arg(texto),
                     IconeCaixa::Erro, BotoesCaixa::Ok}));
    EXPECT_TRUE(janela->btConectar->isEnabled());
    EXPECT_FALSE(janela->Link().ModoRede());
    EXPECT_FALSE(janela->TemTeste());
  }
}

TEST_F(Janela, ConexaoQueNaoSeFazDeixaTentarDeNovo) {
  int recusada = 0;
  {
    teste::ServidorTcp fechado;
    recusada = fechado.Porta();
  }
  Abre();
  const struct {
    QString endereco;
    QString porta;
  } casos[] = {{QString(), QStringLiteral("50000")},
               {QStringLiteral("impressora.local"), QStringLiteral("50000")},
               {QStringLiteral("127.0.0.1"), QString::number(recusada)},
               {QStringLiteral("127.0.0.1"), QStringLiteral("0")},
               {QStringLiteral("127.0.0.1"), QStringLiteral("70000")}};
  for (const auto& c : casos) {
    SCOPED_TRACE((c.endereco + ":" + c.porta).toStdString());
    caixas.registros.clear();
    janela->edAddress->setText(c.endereco);
    janela->edPorta->setText(c.porta);
    janela->btConectar->click();
    EXPECT_EQ(caixas.Caixas(), std::vector<Caixa>{CaixaErro(ErroConexao)});
    EXPECT_TRUE(janela->btConectar->isEnabled());
    EXPECT_FALSE(janela->Link().ModoRede());
    EXPECT_FALSE(janela->TemTeste());
  }

  auto impressora = Emulador::Tcp(pasta_ / "tcp.log.json");
  caixas.registros.clear();
  Conecta(impressora.Porta());
  EXPECT_FALSE(janela->btConectar->isEnabled());
  ASSERT_TRUE(EsperaEntregas(1));
  EXPECT_TRUE(UltimaEntrega());
  EXPECT_TRUE(caixas.registros.empty());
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
    QString texto;
  } casos[] = {{[] { throw std::runtime_error("falhou aqui"); }, QStringLiteral("falhou aqui")},
               {[] { throw 42; }, QString()}};
  for (const auto& c : casos) {
    caixas.registros.clear();
    objeto.lanca = c.lanca;
    QEvent evento(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&objeto, &evento));
    EXPECT_EQ(caixas.Caixas(), (std::vector<Caixa>{{QStringLiteral("Atualizador ZQ417"), c.texto,
                                                    IconeCaixa::Erro, BotoesCaixa::Ok}}));
  }
  // And the program goes on: events are still served.
  bool servido = false;
  QTimer::singleShot(0, [&] { servido = true; });
  EXPECT_TRUE(Espera([&] { return servido; }));
}

// --- Closing -----------------------------------------------------------------------------------

TEST_F(Janela, FecharDuranteADeteccaoSerial) {
  auto impressora = Impressora("zq4170", {"--reply-delay", "50"});
  Abre();
  ASSERT_TRUE(janela->TemTeste());
  janela->close();
  janela.reset();  // FormDestroy: the pass ends, then the port closes
  // The port is free again: it was closed, after the whole pass.
  PrinterLink outro;
  EXPECT_EQ(outro.AbrePorta((pasta_ / "zq4170").string(), 9600), 1);
  outro.FechaPorta();
  EXPECT_EQ(impressora.Pacotes(),
            (std::vector<std::string>{"model_query", "model_query", "version_query"}));
  EXPECT_TRUE(caixas.registros.empty());
}

TEST_F(Janela, FecharComAImpressoraDeRedeCalada) {
  teste::ServidorTcp muda;  // takes the connection and never answers
  Abre();
  Conecta(muda.Porta());
  ASSERT_TRUE(janela->Link().ModoRede());
  ASSERT_TRUE(janela->TemTeste());
  muda.Aceita();
  // The model query is on its way: the worker now waits for an answer that never comes.
  EXPECT_FALSE(muda.Recebe(2, std::chrono::seconds(10)).empty());
  janela.reset();
  EXPECT_TRUE(caixas.registros.empty());
}

// --- Updating ----------------------------------------------------------------------------------

const QString TextoSucesso = QString::fromUtf8(
    "Arquivo transferido com sucesso!\r\n\nA impressora se reiniciará automaticamente!");

class Atualizacao : public Janela, public ::testing::WithParamInterface<Via> {
 protected:
  void SetUp() override {
    Janela::SetUp();
    teste::GravaImagensSubstitutas(pasta_ / "firmware");
    ::setenv("ZQ417_FIRMWARE_DIR", (pasta_ / "firmware").c_str(), 1);
    caixas.confirma = true;
  }
  void TearDown() override {
    ::unsetenv("ZQ417_FIRMWARE_DIR");
    Janela::TearDown();
  }

  // An emulated ZQ417 L that writes the image it receives, reached by the window as `via` says.
  Emulador Liga(Via via, std::vector<std::string> extras = {}) {
    if (via == Via::Pty) {
      Emulador e = Impressora("zq4170", extras);
      Abre();
      return e;
    }
    Emulador e = Emulador::Tcp(pasta_ / "tcp.log.json", extras);
    Abre();
    Conecta(e.Porta());
    return e;
  }

  // Clicks "Atualizar" once detection has offered the update; the transfer runs inside the click.
  void Atualiza() {
    ASSERT_TRUE(EsperaEntregas(1));
    ASSERT_TRUE(janela->btEnviar->isEnabled());
    termina = std::make_unique<QSignalSpy>(janela.get(), &TfmMain::AplicacaoTermina);
    QObject::connect(janela->ProgressBar, &QProgressBar::valueChanged, janela.get(),
                     [this](int v) { posicoes.push_back(v); });
    janela->btEnviar->click();
  }

  static bool RecebeuAImagem(const Emulador& impressora) {
    const std::vector<std::uint8_t> recebida = impressora.Recebida();
    const auto certa = teste::GeraImagemSubstituta(*ModeloPorCodigo(20001));
    return recebida.size() == 225u * 1024 &&
           std::equal(certa.begin(), certa.end(), recebida.begin());
  }

  std::vector<Caixa> CaixasDaTransferencia() const {
    return {{TituloConfirmacao, QString::fromUtf8("Confirma atualização?"), IconeCaixa::Pergunta,
             BotoesCaixa::SimNao}};
  }

  const QString TituloConfirmacao = QString::fromUtf8("Confirmação");
  std::unique_ptr<QSignalSpy> termina;
  std::vector<int> posicoes;
};

TEST_P(Atualizacao, ImagemInteiraEMensagemDeSucesso) {
  auto impressora = Liga(GetParam());
  // Somebody tries to close the window while the blocks go out: it stays.
  bool fechouDurante = false, tentou = false;
  QTimer tentaFechar;
  QObject::connect(&tentaFechar, &QTimer::timeout, [&] {
    if (!janela->ProgressBar->isVisible()) return;
    tentou = true;
    janela->close();
    fechouDurante = fechouDurante || !janela->isVisible();
    EXPECT_FALSE(janela->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(janela->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(janela->btEnviar->isEnabled());
  });
  tentaFechar.start(200);
  Atualiza();

  EXPECT_EQ(janela->UltimaTransferencia(), ResultadoTransferencia::Sucesso);
  auto esperadas = CaixasDaTransferencia();
  esperadas.push_back(
      {QStringLiteral("Aviso"), TextoSucesso, IconeCaixa::Informacao, BotoesCaixa::Ok});
  EXPECT_EQ(caixas.Caixas(), esperadas);
  EXPECT_EQ(termina->count(), 1);
  EXPECT_TRUE(tentou);
  EXPECT_FALSE(fechouDurante);
  EXPECT_TRUE(RecebeuAImagem(impressora));
  // The bar went 0, 1, ..., 224 over a range of 225 blocks, and is hidden at the end. It starts
  // at 0, so its first change may be to 1.
  std::vector<int> esperado(225);
  std::iota(esperado.begin(), esperado.end(), 0);
  posicoes.erase(std::unique(posicoes.begin(), posicoes.end()), posicoes.end());
  if (!posicoes.empty() && posicoes.front() == 1) posicoes.insert(posicoes.begin(), 0);
  EXPECT_EQ(posicoes, esperado);
  EXPECT_EQ(janela->ProgressBar->maximum(), 225);
  EXPECT_FALSE(janela->ProgressBar->isVisible());
  EXPECT_FALSE(janela->lbAguarde->isVisible());
}

// Every way the printer can let the transfer down ends the program with its message; none of
// them ends with the success message.
TEST_P(Atualizacao, ImpressoraQueFalhaNoMeio) {
  const struct {
    const char* nome;
    std::string regra;
    ResultadoTransferencia resultado;
    const char* texto;
  } casos[] = {
      {"cai", "block.20.1=drop", ResultadoTransferencia::ImpressoraNaoResponde,
       "Impressora não responde!"},
      {"cala", "block.3=silence", ResultadoTransferencia::ImpressoraNaoResponde,
       "Impressora não responde!"},
      {"recusa", "block.2.1=hex:1504", ResultadoTransferencia::BlocoRecusado3,
       "Erro ao transferir arquivo [3]."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    caixas.registros.clear();
    posicoes.clear();
    auto impressora = Liga(GetParam(), {"--on", c.regra});
    Atualiza();
    EXPECT_EQ(janela->UltimaTransferencia(), c.resultado);
    auto esperadas = CaixasDaTransferencia();
    esperadas.push_back(CaixaErro(QString::fromUtf8(c.texto)));
    EXPECT_EQ(caixas.Caixas(), esperadas);
    EXPECT_EQ(termina->count(), 1);
    janela.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(Vias, Atualizacao, ::testing::Values(Via::Pty, Via::Tcp),
                         [](const auto& info) { return info.param == Via::Pty ? "Pty" : "Tcp"; });

TEST_F(Atualizacao, ReinicioPelaImpressora) {
  auto impressora = Liga(Via::Pty, {"--on", "block.5.1=hex:1503"});
  Atualiza();
  EXPECT_EQ(janela->UltimaTransferencia(), ResultadoTransferencia::Sucesso);
  EXPECT_TRUE(RecebeuAImagem(impressora));
  // The bar went back to 0 once, after block 5.
  const auto volta = std::find(posicoes.begin() + 1, posicoes.end(), 0);
  ASSERT_NE(volta, posicoes.end());
  EXPECT_EQ(*(volta - 1), 5);
}

TEST_F(Atualizacao, SemImagemAImpressoraNemOuveFalarDeAtualizacao) {
  fs::remove(pasta_ / "firmware" / "20001.bin");
  auto impressora = Liga(Via::Pty);
  Atualiza();
  EXPECT_EQ(janela->UltimaTransferencia(), ResultadoTransferencia::ImagemInvalida);
  ASSERT_EQ(caixas.Caixas().size(), 2u);
  const Caixa erro = caixas.Caixas()[1];
  EXPECT_EQ(erro.Titulo, QStringLiteral("Erro"));
  EXPECT_TRUE(erro.Texto.contains(QStringLiteral("20001.bin"))) << erro.Texto.toStdString();
  EXPECT_EQ(termina->count(), 0) << "the program goes on";
  EXPECT_TRUE(janela->btEnviar->isEnabled());
  EXPECT_FALSE(janela->TemTeste()) << "as after \"Tente novamente!\": no worker";
  const auto pacotes = impressora.Pacotes();
  EXPECT_EQ(std::count(pacotes.begin(), pacotes.end(), "entry"), 0);
}

TEST_F(Atualizacao, NaoNaConfirmacaoNaoMandaNada) {
  caixas.confirma = false;
  auto impressora = Liga(Via::Pty);
  Atualiza();
  EXPECT_EQ(janela->UltimaTransferencia(), ResultadoTransferencia::Cancelada);
  EXPECT_EQ(caixas.Caixas(), CaixasDaTransferencia());
  EXPECT_EQ(impressora.Pacotes(),
            (std::vector<std::string>{"model_query", "model_query", "version_query"}));
}

// --- The real boxes --------------------------------------------------------------------------

TEST(CaixasQt, TitulosIconesEBotoesEmPortugues) {
  const struct {
    std::function<bool(app::Mensagens&)> mostra;
    QString titulo;
    QMessageBox::Icon icone;
    QStringList botoes;
    QString clica;
    bool resposta;
  } casos[] = {
      {[](app::Mensagens& m) {
         m.Erro("e");
         return false;
       },
       QStringLiteral("Erro"),
       QMessageBox::Critical,
       {QStringLiteral("OK")},
       QStringLiteral("OK"),
       false},
      {[](app::Mensagens& m) { return m.Confirmacao("c"); },
       QString::fromUtf8("Confirmação"),
       QMessageBox::Question,
       {QStringLiteral("Sim"), QString::fromUtf8("Não")},
       QStringLiteral("Sim"),
       true},
      {[](app::Mensagens& m) { return m.Confirmacao("c"); },
       QString::fromUtf8("Confirmação"),
       QMessageBox::Question,
       {QStringLiteral("Sim"), QString::fromUtf8("Não")},
       QString::fromUtf8("Não"),
       false},
      {[](app::Mensagens& m) {
         m.Aviso("a");
         return false;
       },
       QStringLiteral("Aviso"),
       QMessageBox::Information,
       {QStringLiteral("OK")},
       QStringLiteral("OK"),
       false},
      {[](app::Mensagens& m) {
         m.ErroPadrao("x");
         return false;
       },
       QStringLiteral("Atualizador ZQ417"),
       QMessageBox::Critical,
       {QStringLiteral("OK")},
       QStringLiteral("OK"),
       false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.titulo.toStdString() + " " + c.clica.toStdString());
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
    app::MensagensQt caixasQt;
    const bool resposta = c.mostra(caixasQt);
    EXPECT_EQ(titulo, c.titulo);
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
  zq417::app::Aplicacao aplicacao(argc, argv);
  zq417::aplicacao = &aplicacao;
  return RUN_ALL_TESTS();
}
