#include "TfmMain.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

#include "Aplicacao.h"
#include "controller/TextosJanela.h"
#include "ui_TfmMain.h"

namespace zq417::qt {

namespace {

// The blue of the version label and of the verdict: red 32, green 112, blue 255.
const QColor AzulDestaque(32, 112, 255);

void PintaTexto(QWidget* controle, const QColor& cor) {
  QPalette paleta = controle->palette();
  paleta.setColor(QPalette::WindowText, cor);
  controle->setPalette(paleta);
}

QString Texto(std::string_view texto) {
  return QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size()));
}

}  // namespace

TfmMain::TfmMain(AmbienteJanela ambiente, Mensagens& mensagens, QWidget* pai)
    : QWidget(pai), ui_(std::make_unique<Ui::TfmMain>()), mensagens_(mensagens) {
  InicializaRecursos();
  ui_->setupUi(this);
  btEnviar = ui_->btEnviar;
  ProgressBar = ui_->ProgressBar;
  Bevel3 = ui_->Bevel3;
  Label1 = ui_->Label1;
  cbPorta = ui_->cbPorta;
  Label2 = ui_->Label2;
  lbVersion = ui_->lbVersion;
  StaticText1 = ui_->StaticText1;
  Led = ui_->Led;
  LedAmarelo = ui_->LedAmarelo;
  LedVermelho = ui_->LedVermelho;
  LedVerde = ui_->LedVerde;
  lbMain = ui_->lbMain;
  lbAguarde = ui_->lbAguarde;
  edAddress = ui_->edAddress;
  edPorta = ui_->edPorta;
  btConectar = ui_->btConectar;
  lbEthernet = ui_->lbEthernet;
  lbUSB = ui_->lbUSB;
  Label7 = ui_->Label7;
  Image1 = ui_->Image1;
  lbRelease = ui_->lbRelease;
  lbModelo = ui_->lbModelo;
  Label4 = ui_->Label4;
  lbMSG = ui_->lbMSG;

  // What the layout cannot say: the window's frame, its system colours, the fonts' pixel heights.
  setWindowTitle(Texto(TituloJanelaComVersao()));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(351, 470);
  // The window, and lbMSG with it, in the button-face colour. Through the palette and not the
  // background role: a role would reach the labels and change the role their text is drawn in.
  QPalette paleta = palette();
  paleta.setColor(QPalette::Window, paleta.color(QPalette::Button));
  setPalette(paleta);
  setAutoFillBackground(true);
  FixaFontesEmPixels();
  for (QLabel* rotulo : {Label1, lbUSB, lbEthernet, Label7, Label4, Label2, lbMain, lbAguarde,
                         lbRelease, lbModelo, lbVersion, lbMSG})
    rotulo->adjustSize();

  controlador_ = std::make_unique<ControladorJanela>(*this, std::move(ambiente));
  connect(cbPorta, &QComboBox::activated, this,
          [this] { controlador_->cbPortaChange(cbPorta->currentText().toStdString()); });
  connect(btConectar, &QPushButton::clicked, this, [this] {
    controlador_->btConectarClick(edAddress->text().toStdString(), edPorta->text().toStdString());
  });
  connect(btEnviar, &QPushButton::clicked, this, [this] { controlador_->btEnviarClick(); });
  controlador_->Inicia();
}

TfmMain::~TfmMain() {
  // FormDestroy, while every control still exists.
  controlador_->FormDestroy();
  controlador_.reset();
}

void TfmMain::FixaFontesEmPixels() {
  // The layout gives point sizes as at 96 dots per inch; the positions are pixels, so the fonts
  // are pinned to pixel heights too, whatever the screen's resolution.
  QList<QWidget*> controles = findChildren<QWidget*>();
  controles.prepend(this);
  for (QWidget* controle : controles) {
    if (!controle->testAttribute(Qt::WA_SetFont)) continue;
    QFont fonte = controle->font();
    if (fonte.pointSizeF() > 0) fonte.setPixelSize(qRound(fonte.pointSizeF() * 4 / 3));
    controle->setFont(fonte);
  }
  // No metric-compatible Arial Black on this platform: the heaviest broad sans there is.
  QFont versao = lbMain->font();
  versao.setFamilies({QStringLiteral("Arial Black"), QStringLiteral("DejaVu Sans")});
  versao.setWeight(QFont::Black);
  lbMain->setFont(versao);
}

void TfmMain::FormShow() {
  for (QWidget* rotulo : {static_cast<QWidget*>(lbMain), static_cast<QWidget*>(lbRelease),
                          static_cast<QWidget*>(lbMSG)})
    PintaTexto(rotulo, AzulDestaque);
}

void TfmMain::showEvent(QShowEvent* evento) {
  QWidget::showEvent(evento);
  if (evento->spontaneous()) return;
  if (!jaMostrada_) {
    jaMostrada_ = true;
    if (const QScreen* tela = screen())
      move(tela->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  }
  FormShow();
}

void TfmMain::closeEvent(QCloseEvent* evento) {
  if (controlador_->PedeFechar())
    QWidget::closeEvent(evento);
  else
    evento->ignore();
}

QWidget* TfmMain::Widget(Controle controle) const {
  switch (controle) {
    case Controle::lbMain:
      return lbMain;
    case Controle::lbUSB:
      return lbUSB;
    case Controle::cbPorta:
      return cbPorta;
    case Controle::lbEthernet:
      return lbEthernet;
    case Controle::edAddress:
      return edAddress;
    case Controle::edPorta:
      return edPorta;
    case Controle::btConectar:
      return btConectar;
    case Controle::Led:
      return Led;
    case Controle::lbModelo:
      return lbModelo;
    case Controle::lbVersion:
      return lbVersion;
    case Controle::lbMSG:
      return lbMSG;
    case Controle::StaticText1:
      return StaticText1;
    case Controle::ProgressBar:
      return ProgressBar;
    case Controle::lbAguarde:
      return lbAguarde;
    case Controle::btEnviar:
      return btEnviar;
  }
  return nullptr;
}

void TfmMain::DefineTexto(Controle controle, std::string_view texto) {
  QWidget* w = Widget(controle);
  if (auto* rotulo = qobject_cast<QLabel*>(w)) {
    rotulo->setText(Texto(texto));
    // Labels size themselves to their text from their left edge; the warning box keeps its size.
    if (rotulo != StaticText1) rotulo->adjustSize();
  } else if (auto* botao = qobject_cast<QPushButton*>(w)) {
    botao->setText(Texto(texto));
  } else if (auto* caixa = qobject_cast<QLineEdit*>(w)) {
    caixa->setText(Texto(texto));
  }
}

void TfmMain::DefineVisivel(Controle controle, bool visivel) {
  Widget(controle)->setVisible(visivel);
}

void TfmMain::DefineHabilitado(Controle controle, bool habilitado) {
  Widget(controle)->setEnabled(habilitado);
}

void TfmMain::ListaPortas(const std::vector<std::string>& portas, int selecionada) {
  cbPorta->setUpdatesEnabled(false);
  cbPorta->clear();
  for (const std::string& porta : portas) cbPorta->addItem(QString::fromStdString(porta));
  cbPorta->setCurrentIndex(selecionada);  // raises no `activated`: that is the user's
  cbPorta->setUpdatesEnabled(true);
}

void TfmMain::DefineMaximoProgresso(int maximo) {
  ProgressBar->setMaximum(maximo);
}

void TfmMain::DefinePosicaoProgresso(int posicao) {
  ProgressBar->setValue(posicao);
}

void TfmMain::AcendeLampadaVerde() {
  Led->setPicture(LedVerde->picture());
}

RespostaCaixa TfmMain::MostraCaixa(const Caixa& caixa) {
  return mensagens_.Exibe(caixa);
}

void TfmMain::RemoveBotaoFechar() {
  // The frame loses its menu and close box in place: a window made anew would flash.
  const Qt::WindowFlags semFechar =
      windowFlags() & ~(Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  overrideWindowFlags(semFechar);
  if (QWindow* janela = windowHandle()) janela->setFlags(semFechar);
}

void TfmMain::EncerraAplicacao() {
  emit AplicacaoTermina();
  // Straight out of the event loop: a quit would first ask the window to close.
  QCoreApplication::exit(0);
}

void TfmMain::NoFioDaJanela(std::function<void()> funcao, std::chrono::milliseconds atraso) {
  // Both are dropped with the window: their receiver is this object.
  if (atraso.count() > 0) {
    QTimer::singleShot(atraso, this, std::move(funcao));
    return;
  }
  fila_.Acrescenta(std::move(funcao));
  QMetaObject::invokeMethod(this, "AtendeFila", Qt::QueuedConnection);
}

void TfmMain::AtendeFila() {
  fila_.Atende();
}

}  // namespace zq417::qt
