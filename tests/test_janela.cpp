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
#include <QSessionManager>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <set>

#include "common/Versao.h"
#include "controller/LayoutJanela.h"
#include "link/MapaSerialLinux.h"
#include "link/VigiaPortasLinux.h"
#include "qt/Aplicacao.h"
#include "qt/PedidosDeEncerramento.h"
#include "qt/TfmMain.h"
#include "tests/apoio/EmuladorExterno.h"
#include "tests/apoio/KitsDeTeste.h"
#include "tests/apoio/LogindFalso.h"
#include "tests/apoio/ServidorTcp.h"
#include "tests/standin/ImagensSubstitutas.h"

namespace zq417 {
namespace {

namespace fs = std::filesystem;
using qt::TfmMain;
using teste::EmuladorExterno;
using enum Controle;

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
    if (caixa.botoes == BotoesCaixa::SimNao)
      return confirma ? RespostaCaixa::Sim : RespostaCaixa::Nao;
    return RespostaCaixa::Ok;
  }
};

// The images of a development build (no keys, no images built in), from one folder: taken on their
// length and sum alone, and shown as not verified.
std::function<FirmwareDisponivel()> FirmwareDaPasta(fs::path pasta) {
  return [pasta] {
    FontesFirmware fontes;
    fontes.pastas = {pasta};
    fontes.desenvolvimento = true;
    return EscolheFirmware(fontes);
  };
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

  // What the program's window works with, over the device folder `dev`: its ports and the watch
  // on them.
  static AmbienteJanela AmbienteNa(const fs::path& dev) {
    AmbienteJanela ambiente;
    ambiente.mapa = std::make_unique<MapaSerialLinux>(dev.string());
    ambiente.vigia = [dev](VigiaPortas::Aviso aviso, Relogio& relogio, std::string* motivo) {
      return VigiaPastaDispositivos(dev.string(), std::move(aviso), relogio, motivo);
    };
    return ambiente;
  }
  // The window as the program makes it, listing the ports of the test's device folder.
  void Abre() {
    janela = std::make_unique<TfmMain>(AmbienteNa(pasta_), caixas);
    janela->show();
  }
  // A control of the window, as the widget its kind makes.
  template <typename W = QWidget>
  W* C(Controle c) const {
    return janela->Widget<W>(c);
  }
  void Conecta(int porta) {
    C<QLineEdit>(edAddress)->setText(QStringLiteral("127.0.0.1"));
    C<QLineEdit>(edPorta)->setText(QString::number(porta));
    C<QPushButton>(btConectar)->click();
  }

  fs::path pasta_;
  CaixasGravadas caixas;
  std::unique_ptr<TfmMain> janela;
};

// --- The window as it starts ---------------------------------------------------------------------

// The window as the layout's rows describe it, control by control: kind, name and stacking order,
// position and size, font, text, colour, state and the order Tab moves the focus in.
TEST_F(Janela, ControlesComoALayout) {
  Abre();
  // The layout's title, and the program's version where a user looks for it.
  EXPECT_EQ(janela->windowTitle(),
            QStringLiteral("ATUALIZADOR IMPRESSORAS ZQ417 ") +
                QString::fromUtf8(VersaoPrograma.data(), VersaoPrograma.size()));
  EXPECT_EQ(janela->size(), QSize(LarguraJanela, AlturaJanela));
  EXPECT_EQ(janela->minimumSize(), janela->maximumSize());
  const Qt::WindowFlags flags = janela->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_EQ(janela->font().pixelSize(), FonteJanela.pixels);
  EXPECT_EQ(
      janela->font().family(),
      QString::fromUtf8(FonteJanela.face.data(), static_cast<qsizetype>(FonteJanela.face.size())));

  // The window holds the layout's controls and nothing else, stacked in its order.
  QStringList nomes, esperados;
  for (const QWidget* w : janela->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    nomes << w->objectName();
  for (const ControleLayout& c : ControlesJanela)
    esperados << QString::fromUtf8(c.nome.data(), static_cast<qsizetype>(c.nome.size()));
  EXPECT_EQ(nomes, esperados);

  const std::map<TipoControle, std::string> classes{
      {TipoControle::Rotulo, "QLabel"},
      {TipoControle::Texto, "QLabel"},
      {TipoControle::Moldura, "QFrame"},
      {TipoControle::Lista, "QComboBox"},
      {TipoControle::Edicao, "QLineEdit"},
      {TipoControle::Botao, "QPushButton"},
      {TipoControle::Progresso, "QProgressBar"},
      {TipoControle::Imagem, "zq417::qt::ControleFigura"},
  };
  // The faces as this system resolves them (fonts-liberation2; no Arial Black of the same metrics).
  const std::map<std::string_view, QString> familias{
      {"Arial", QStringLiteral("Liberation Sans")},
      {"Arial Black", QStringLiteral("DejaVu Sans")},
  };
  // With no serial port the controller greys the port's side at start.
  const std::set<Controle> cinzaSemPorta{cbPorta, lbUSB};
  for (const ControleLayout& c : ControlesJanela) {
    SCOPED_TRACE(std::string(c.nome));
    QWidget* w = janela->Widget(c.controle);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName().toStdString(), c.nome);
    EXPECT_EQ(w->metaObject()->className(), classes.at(c.tipo));
    EXPECT_EQ(w->pos(), QPoint(c.area.x, c.area.y));
    if (c.tipo == TipoControle::Rotulo) {
      // A label is as large as its text, on one line.
      EXPECT_EQ(w->size(), w->sizeHint());
      EXPECT_FALSE(qobject_cast<QLabel*>(w)->wordWrap());
    } else {
      EXPECT_EQ(w->size(), QSize(c.area.largura, c.area.altura));
    }
    if (c.fonte) {
      EXPECT_EQ(w->font().pixelSize(), c.fonte->pixels);
      EXPECT_EQ(w->font().bold(), c.fonte->negrito);
      EXPECT_EQ(QFontInfo(w->font()).family(), familias.at(c.fonte->face));
    } else {
      EXPECT_FALSE(w->testAttribute(Qt::WA_SetFont)) << "the window's own font, shown nowhere";
    }
    QString texto;
    if (const auto* l = qobject_cast<QLabel*>(w)) texto = l->text();
    if (const auto* b = qobject_cast<QPushButton*>(w)) texto = b->text();
    if (const auto* e = qobject_cast<QLineEdit*>(w)) texto = e->text();
    if (const auto* l = qobject_cast<QComboBox*>(w)) texto = l->currentText();
    EXPECT_EQ(texto, QString::fromUtf8(c.texto.data(), static_cast<qsizetype>(c.texto.size())));
    // FormShow has made the blue ones blue; the others keep the window's text colour.
    const QColor cor = c.cor ? QColor(c.cor->vermelho, c.cor->verde, c.cor->azul)
                             : janela->palette().color(QPalette::Active, QPalette::WindowText);
    EXPECT_EQ(w->palette().color(QPalette::Active, QPalette::WindowText), cor);
    EXPECT_EQ(w->autoFillBackground(), c.fundoProprio);
    EXPECT_EQ(!w->isHidden(), c.visivel);
    EXPECT_EQ(w->isEnabled(), c.habilitado && !cinzaSemPorta.contains(c.controle));
    if (const auto* barra = qobject_cast<QProgressBar*>(w)) {
      EXPECT_EQ(barra->minimum(), 0);
      EXPECT_EQ(barra->maximum(), c.maximo);
      EXPECT_EQ(barra->property("step").toInt(), c.passo);
    }
  }

  // Focus moves through the layout's focus order and nothing else.
  std::vector<QWidget*> ordem, esperada;
  for (const Controle c : OrdemFoco) esperada.push_back(janela->Widget(c));
  QWidget* w = esperada.front();
  do {
    if (w->focusPolicy() & Qt::TabFocus) ordem.push_back(w);
    w = w->nextInFocusChain();
  } while (w != esperada.front() && ordem.size() < 2 * esperada.size());
  EXPECT_EQ(ordem, esperada);
}

TEST_F(Janela, TextosEEstadosIniciais) {
  Abre();
  // Some private IPv4 address.
  const QString endereco = C<QLineEdit>(edAddress)->text();
  EXPECT_TRUE(QRegularExpression(
                  QStringLiteral(R"(^(10\.\d+|172\.(1[6-9]|2\d|3[01])|192\.168)\.\d+\.\d+$)"))
                  .match(endereco)
                  .hasMatch())
      << endereco.toStdString();

  // The warning: its text, and seven lines on screen, the blank ones included.
  const QLabel* aviso = C<QLabel>(StaticText1);
  EXPECT_EQ(aviso->text(), AvisoEsperado);
  const QFontMetrics medidas(aviso->font());
  const QRect area(0, 0, 1000, 1000);
  EXPECT_EQ(
      medidas.boundingRect(area, Qt::AlignLeft | Qt::AlignTop, AvisoEsperado).height(),
      medidas.boundingRect(area, Qt::AlignLeft | Qt::AlignTop, "1\n2\n3\n4\n5\n6\n7").height());
  EXPECT_LE(medidas.boundingRect(area, Qt::AlignLeft | Qt::AlignTop, AvisoEsperado).width(),
            aviso->width());

  // lbMain shows the program's version, in blue, never its design text.
  EXPECT_EQ(C<QLabel>(lbMain)->text(), QStringLiteral("V.01.00"));
  EXPECT_EQ(C<QLabel>(lbMain)->palette().color(QPalette::WindowText), Azul);
  for (const Controle oculto : {lbMSG, ProgressBar, lbAguarde, lbRelease, LedAmarelo, LedVermelho})
    EXPECT_FALSE(janela->Widget(oculto)->isVisible()) << static_cast<int>(oculto);
  EXPECT_TRUE(C(Led)->isVisible());
  EXPECT_FALSE(C(btEnviar)->isEnabled());

  // No serial port: the network way is open, and nothing runs until a connection is made.
  EXPECT_EQ(C<QComboBox>(cbPorta)->count(), 0);
  EXPECT_FALSE(C(cbPorta)->isEnabled());
  EXPECT_FALSE(C(lbUSB)->isEnabled());
  for (const Controle rede : {edAddress, edPorta, btConectar, lbEthernet})
    EXPECT_TRUE(janela->Widget(rede)->isEnabled()) << static_cast<int>(rede);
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
      {C<qt::ControleFigura>(Led), [&](const QColor& c) { return espalhamento(c) < 16; }},
      {C<qt::ControleFigura>(LedAmarelo),
       [](const QColor& c) { return c.red() > c.blue() + 60 && c.green() > c.blue() + 60; }},
      {C<qt::ControleFigura>(LedVermelho),
       [](const QColor& c) { return c.red() > c.green() + 60 && c.red() > c.blue() + 60; }},
      {C<qt::ControleFigura>(LedVerde),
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
  EXPECT_EQ(C<qt::ControleFigura>(Image1)->picture().size(), QSize(867, 298));
  EXPECT_EQ(C<qt::ControleFigura>(Image1)->AreaDesenho(), QRect(0, 0, 145, 49))
      << "proportions kept";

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
  ambiente.firmware = FirmwareDaPasta(pasta_ / "firmware");
  if (GetParam() == Via::Pty) impressora = EmuladorExterno::Pty(pasta_ / "zq4170");
  janela = std::make_unique<TfmMain>(std::move(ambiente), caixas);
  janela->show();
  if (GetParam() == Via::Tcp) {
    // This build's pacing on the network is a tenth of the program's (apoio/RitmoCurto.cpp): the
    // printer takes the 5 s of its erase itself, so that "Aguarde..." lasts as long as ever.
    impressora = EmuladorExterno::Tcp(pasta_ / "tcp.log.json", {"--ready-delay", "5000"});
    Conecta(impressora->Porta());
    EXPECT_FALSE(C<QPushButton>(btConectar)->isEnabled());
  } else {
    EXPECT_EQ(C<QComboBox>(cbPorta)->currentText(), QStringLiteral("zq4170"));
  }
  ASSERT_TRUE(Espera([&] { return C<QPushButton>(btEnviar)->isEnabled(); }));
  EXPECT_EQ(C<QLabel>(lbModelo)->text(), QStringLiteral("ZQ417 L"));
  EXPECT_EQ(C<QLabel>(lbVersion)->text(), QStringLiteral("03.10.00 (01/02/2016)"));
  EXPECT_EQ(C<QLabel>(lbMSG)->text(),
            QString::fromUtf8("Nova versão: 03.20.00 (04/10/2017)\n(não verificada)"));
  // The offer fits, its development build's marker included: within the window, and above the
  // warning.
  EXPECT_LE(C<QLabel>(lbMSG)->geometry().right(), janela->width());
  EXPECT_LE(C<QLabel>(lbMSG)->geometry().bottom(), C<QLabel>(StaticText1)->geometry().top());

  QSignalSpy termina(janela.get(), &TfmMain::AplicacaoTermina);
  std::vector<int> posicoes;
  QObject::connect(C<QProgressBar>(ProgressBar), &QProgressBar::valueChanged, janela.get(),
                   [&](int v) { posicoes.push_back(v); });
  // While "Aguarde..." shows (the printer's 5000 ms erase and the wait for its ready text) and
  // while the blocks go out, the window handles its events: a timer ticks, and a close is refused.
  int ticksAguardando = 0, ticksEnviando = 0;
  bool fechou = false;
  QTimer relogio;
  QObject::connect(&relogio, &QTimer::timeout, [&] {
    if (C<QLabel>(lbAguarde)->isVisible()) ++ticksAguardando;
    if (!C<QProgressBar>(ProgressBar)->isVisible()) return;
    ++ticksEnviando;
    janela->close();
    fechou = fechou || !janela->isVisible();
    EXPECT_FALSE(janela->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(janela->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(C<QPushButton>(btEnviar)->isEnabled());
  });
  relogio.start(50);
  caixas.confirma = true;
  C<QPushButton>(btEnviar)->click();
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
  EXPECT_EQ(C<QProgressBar>(ProgressBar)->maximum(), 225);
  EXPECT_FALSE(C<QProgressBar>(ProgressBar)->isVisible());
  EXPECT_FALSE(C<QLabel>(lbAguarde)->isVisible());

  const std::vector<std::uint8_t> recebida = impressora->Recebida();
  const auto certa = teste::GeraImagemSubstituta(*ModeloPorCodigo(20001));
  ASSERT_EQ(recebida.size(), 225u * 1024);
  EXPECT_TRUE(std::equal(certa.begin(), certa.end(), recebida.begin()));
}

// A new release as a technician gets it: a kit the maker signed, dropped into the technician's own
// firmware folder, offered by the window with its version and sent exactly. The window trusts the
// test's key as a program trusts the keys built into it; everything else is the program's own
// (its folders, found through XDG_DATA_HOME). A forged kit beside it is refused and named in a box.
TEST_F(Janela, AtualizaComKitAssinadoNaPastaDoTecnico) {
  const teste::ChaveDeTeste chave = teste::NovaChave(pasta_ / "chaves", "fabricante");
  const fs::path tecnico = pasta_ / "dados" / "zq417" / "firmware";
  std::vector<std::uint8_t> nova(2600);
  for (std::size_t i = 0; i < nova.size(); ++i) nova[i] = static_cast<std::uint8_t>(i * 13 + 5);
  teste::GravaBytes(pasta_ / "release" / "20001.bin", nova);
  teste::FazKit(tecnico / "zq417-03.30.00", chave.privada, 12, "03.30.00", "01/12/2026",
                {pasta_ / "release" / "20001.bin"});
  // Beside it, the same kit with its image swapped for a stand-in of the catalogue's figures.
  teste::FazKit(tecnico / "zq417-falso", chave.privada, 13, "03.40.00", "01/01/2027",
                {pasta_ / "release" / "20001.bin"});
  teste::GravaBytes(tecnico / "zq417-falso" / "20001.bin",
                    teste::GeraImagemSubstituta(*ModeloPorCodigo(20001)));
  const char* antes = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> xdg = antes ? std::optional<std::string>(antes) : std::nullopt;
  ::setenv("XDG_DATA_HOME", (pasta_ / "dados").c_str(), 1);

  AmbienteJanela ambiente = AmbienteNa(pasta_);
  const std::string pem = chave.Pem();
  ambiente.firmware = [pem] {
    FontesFirmware fontes = FontesDoPrograma();
    fontes.chaves = LeChaves(std::vector<std::string_view>{pem});
    fontes.desenvolvimento = false;
    return EscolheFirmware(fontes);
  };
  EmuladorExterno impressora = EmuladorExterno::Pty(pasta_ / "zq4170");
  janela = std::make_unique<TfmMain>(std::move(ambiente), caixas);
  janela->show();
  ASSERT_TRUE(Espera([&] { return C<QPushButton>(btEnviar)->isEnabled(); }));
  EXPECT_EQ(C<QLabel>(lbMSG)->text(), QString::fromUtf8("Nova versão: 03.30.00 (01/12/2026)"));
  ASSERT_EQ(caixas.caixas.size(), 1u);
  EXPECT_EQ(caixas.caixas[0].titulo, "Erro");
  EXPECT_NE(caixas.caixas[0].texto.find("kit " + (tecnico / "zq417-falso").string() +
                                        " recusado: 20001.bin com 229445 bytes; esperado 2600"),
            std::string::npos)
      << caixas.caixas[0].texto;

  QSignalSpy termina(janela.get(), &TfmMain::AplicacaoTermina);
  caixas.confirma = true;
  C<QPushButton>(btEnviar)->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return termina.count() == 1; }, 90000));
  EXPECT_EQ(janela->Controlador().UltimaTransferencia(), ResultadoTransferencia::Sucesso);
  const std::vector<std::uint8_t> recebida = impressora.Recebida();
  ASSERT_EQ(recebida.size(), 3u * 1024);
  EXPECT_TRUE(std::equal(nova.begin(), nova.end(), recebida.begin()));
  if (xdg)
    ::setenv("XDG_DATA_HOME", xdg->c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

INSTANTIATE_TEST_SUITE_P(Vias, Atualizacao, ::testing::Values(Via::Pty, Via::Tcp),
                         [](const auto& info) { return info.param == Via::Pty ? "Pty" : "Tcp"; });

// --- The computer kept up, and the session held, while the printer waits ------------------------

// logind's lock on a bus of the test's own: asked for as the entry packet goes, held while the
// printer erases and takes its blocks, let go at the outcome (a success, an error ending) while
// the program still runs. The session manager asking to end the session, and SIGTERM to the
// process, are refused meanwhile, and the window says why; before the update the session may end,
// and after the outcome SIGTERM closes the window.
TEST_F(Janela, TravaESessaoDuranteAAtualizacao) {
  const struct {
    const char* nome;
    std::vector<std::string> emulador;
    ResultadoTransferencia resultado;
    bool recebeImagem;
  } casos[] = {
      {"sucesso", {}, ResultadoTransferencia::Sucesso, true},
      {"bloco recusado",
       {"--on", "block.3=hex:1504"},
       ResultadoTransferencia::BlocoRecusado3,
       false},
  };
  auto* sessao = aplicacao->findChild<QSessionManager*>();
  ASSERT_NE(sessao, nullptr);
  const nlohmann::json toma{{"event", "inhibit"},
                            {"lock", 0},
                            {"what", "shutdown:sleep:handle-lid-switch"},
                            {"who", "ZQ417"},
                            {"why", "Atualização de firmware em andamento"},
                            {"mode", "block"}};
  const nlohmann::json solta{{"event", "released"}, {"lock", 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const fs::path pasta = pasta_ / std::to_string(&c - casos);  // no blanks in a bus address
    fs::create_directories(pasta);
    teste::LogindFalso logind(pasta);
    teste::GravaImagensSubstitutas(pasta / "firmware");
    AmbienteJanela ambiente = AmbienteNa(pasta);
    ambiente.firmware = FirmwareDaPasta(pasta / "firmware");
    janela = std::make_unique<TfmMain>(std::move(ambiente), caixas);
    janela->show();
    // The erase's 5 s taken by the printer, as this build's pacing on the network is short.
    std::vector<std::string> opcoes = c.emulador;
    opcoes.insert(opcoes.end(), {"--ready-delay", "5000"});
    auto impressora = EmuladorExterno::Tcp(pasta / "tcp.log.json", opcoes);
    Conecta(impressora.Porta());
    ASSERT_TRUE(Espera([&] { return C<QPushButton>(btEnviar)->isEnabled(); }));

    // Nothing under way: the session may end, and the window says nothing of it.
    emit aplicacao->commitDataRequest(*sessao);
    EXPECT_EQ(C<QLabel>(lbMSG)->text(),
              QString::fromUtf8("Nova versão: 03.20.00 (04/10/2017)\n(não verificada)"));

    qt::PedidosDeEncerramento pedidos;
    QObject::connect(&pedidos, &qt::PedidosDeEncerramento::Pedido, janela.get(),
                     &TfmMain::EncerramentoPedido);
    QSignalSpy termina(janela.get(), &TfmMain::AplicacaoTermina);
    caixas.confirma = true;
    C<QPushButton>(btEnviar)->click();
    // "Aguarde...": the printer took the entry packet and erases its flash for 5 s.
    ASSERT_TRUE(Espera([&] { return C<QLabel>(lbAguarde)->isVisible(); }));
    EXPECT_EQ(logind.Eventos(), nlohmann::json::array({toma}));
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(Espera([&] {
      return C<QLabel>(lbMSG)->text() == QString::fromUtf8("Não desligue: atualização em curso!");
    }));
    EXPECT_TRUE(janela->isVisible());
    C<QLabel>(lbMSG)->clear();  // so that the session manager's answer is seen apart
    emit aplicacao->commitDataRequest(*sessao);
    EXPECT_EQ(C<QLabel>(lbMSG)->text(), QString::fromUtf8("Não desligue: atualização em curso!"));
    EXPECT_LE(C<QLabel>(lbMSG)->geometry().right(), janela->width()) << "the words fit";
    EXPECT_FALSE(janela->Controlador().PodeFechar());

    ASSERT_TRUE(QTest::qWaitFor([&] { return termina.count() == 1; }, 90000));
    EXPECT_EQ(janela->Controlador().UltimaTransferencia(), c.resultado);
    // Let go at the outcome, not at the program's end: this process still runs.
    EXPECT_TRUE(Espera([&] { return logind.Eventos().size() == 2; }));
    EXPECT_EQ(logind.Eventos(), nlohmann::json::array({toma, solta}));
    EXPECT_EQ(impressora.Recebida().empty(), !c.recebeImagem);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(Espera([&] { return !janela->isVisible(); }));
    janela.reset();
    caixas.caixas.clear();
  }
}

// --- A printer plugged in after the window opened ----------------------------------------------

// Started with nothing plugged in: the printer's port appears in the device folder and the window
// finds it and identifies the printer; the port goes and the window lets the printer go; the
// printer comes back on the same port and is updated, with the exact image.
TEST_F(Janela, ImpressoraLigadaDepoisDeAberta) {
  teste::GravaImagensSubstitutas(pasta_ / "firmware");
  const fs::path dev = pasta_ / "dev";
  fs::create_directories(dev);
  AmbienteJanela ambiente = AmbienteNa(dev);
  ambiente.firmware = FirmwareDaPasta(pasta_ / "firmware");
  janela = std::make_unique<TfmMain>(std::move(ambiente), caixas);
  janela->show();
  ASSERT_TRUE(janela->Controlador().SeguePortas());
  ASSERT_EQ(C<QComboBox>(cbPorta)->count(), 0);
  ASSERT_TRUE(C(btConectar)->isEnabled());

  const auto identificada = [&] {
    EXPECT_EQ(C<QComboBox>(cbPorta)->count(), 1);
    EXPECT_EQ(C<QComboBox>(cbPorta)->currentText(), QStringLiteral("zq4170"));
    EXPECT_TRUE(C<QComboBox>(cbPorta)->isEnabled());
    EXPECT_FALSE(C(btConectar)->isEnabled());
    EXPECT_FALSE(C(edAddress)->isEnabled());
    EXPECT_EQ(C<QLabel>(lbModelo)->text(), QStringLiteral("ZQ417 L"));
    EXPECT_EQ(C<QLabel>(lbVersion)->text(), QStringLiteral("03.10.00 (01/02/2016)"));
    EXPECT_EQ(C<QLabel>(lbMSG)->text(),
              QString::fromUtf8("Nova versão: 03.20.00 (04/10/2017)\n(não verificada)"));
  };
  std::optional<EmuladorExterno> impressora = EmuladorExterno::Pty(dev / "zq4170");
  ASSERT_TRUE(Espera([&] { return C<QPushButton>(btEnviar)->isEnabled(); }));
  identificada();
  EXPECT_EQ(impressora->Quadros(),
            (std::vector<std::string>{"model_query", "model_query", "version_query"}));

  // Unplugged (the emulator ends, its link goes with it): nothing of the printer stays.
  ASSERT_TRUE(Espera([&] { return C<QComboBox>(cbPorta)->count() == 0; }));
  EXPECT_EQ(C<QLabel>(lbModelo)->text(), QString());
  EXPECT_EQ(C<QLabel>(lbVersion)->text(), QString());
  EXPECT_TRUE(C<QLabel>(lbMSG)->isVisible());
  EXPECT_EQ(C<QLabel>(lbMSG)->text(), QStringLiteral("Impressora desconectada."));
  EXPECT_FALSE(C<QPushButton>(btEnviar)->isEnabled());
  EXPECT_FALSE(janela->Controlador().ImpressoraLigada().PortaAberta());
  EXPECT_FALSE(janela->Controlador().ImprDetectada());
  EXPECT_TRUE(C(btConectar)->isEnabled());
  EXPECT_TRUE(caixas.caixas.empty());

  // Plugged in again on the same port: found, identified, and updated.
  impressora = EmuladorExterno::Pty(dev / "zq4170");
  ASSERT_TRUE(Espera([&] { return C<QPushButton>(btEnviar)->isEnabled(); }));
  identificada();
  QSignalSpy termina(janela.get(), &TfmMain::AplicacaoTermina);
  caixas.confirma = true;
  C<QPushButton>(btEnviar)->click();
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
    SCOPED_TRACE(c.caixa.titulo + " " + c.clica.toStdString());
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
    EXPECT_EQ(titulo.toStdString(), c.caixa.titulo);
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
