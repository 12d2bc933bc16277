#include "TfmMain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

#include "Aplicacao.h"
#include "Catalogo.h"
#include "Conversao.h"
#include "Imagens.h"
#include "Relogio.h"
#include "Textos.h"
#include "TextosJanela.h"
#include "ui_TfmMain.h"

namespace zq417::app {

namespace {

// The blue of the version label and of the verdict: red 32, green 112, blue 255.
const QColor AzulDestaque(32, 112, 255);

// Labels size themselves to their text from their left edge, and never wrap.
void MostraTexto(QLabel* rotulo, const QString& texto) {
  rotulo->setText(texto);
  rotulo->adjustSize();
}

void PintaTexto(QWidget* controle, const QColor& cor) {
  QPalette paleta = controle->palette();
  paleta.setColor(QPalette::WindowText, cor);
  controle->setPalette(paleta);
}

}  // namespace

TfmMain::TfmMain(std::unique_ptr<MapaSerial> mapa, Mensagens& mensagens, QWidget* pai)
    : QWidget(pai),
      ui_(std::make_unique<Ui::TfmMain>()),
      mensagens_(mensagens),
      mapa_(std::move(mapa)),
      detector_(
          link_, RelogioReal(), resultado_,
          [this](bool identificada, const Identificacao& copia) {
            EntregaDeteccao(identificada, copia);
          },
          // On the worker: the main thread runs the hand-over from its event loop.
          [this] {
            QMetaObject::invokeMethod(
                this, [this] { detector_.AtendeEntregas(); }, Qt::QueuedConnection);
          }) {
  InicializaRecursos();
  ui_->setupUi(this);
  btEnviar = ui_->btEnviar;
  ProgressBar = ui_->ProgressBar;
  Bevel3 = ui_->Bevel3;
  Label1 = ui_->Label1;
  cbPorta = ui_->cbPorta;
  TimerNoImpr = new QTimer(this);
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
  ClientSocket1 = new ClienteTcp(this);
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

  TimerNoImpr->setInterval(IntervaloPiscaMs);
  connect(TimerNoImpr, &QTimer::timeout, this, [this] { Protegido(&TfmMain::TimerNoImprTimer); });
  connect(cbPorta, &QComboBox::activated, this, [this] { Protegido(&TfmMain::cbPortaChange); });
  connect(btConectar, &QPushButton::clicked, this,
          [this] { Protegido(&TfmMain::btConectarClick); });
  connect(btEnviar, &QPushButton::clicked, this, [this] { Protegido(&TfmMain::btEnviarClick); });
  // Raised inside btConectarClick's connect: an error here is that handler's to report.
  connect(ClientSocket1, &ClienteTcp::Connect, this, &TfmMain::ClientSocket1Connect);

  // 1.
  MostraTexto(lbVersion, QString());
  MostraTexto(lbModelo, QString());
  // 2.
  PreparaLigacao();
  // 3.
  MostraTexto(lbMain, TextoVersaoPrograma);
  // 4.
  TimerNoImpr->start();
  // 5.
  StaticText1->setText(TextoAviso);
}

TfmMain::~TfmMain() {
  FormDestroy();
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

void TfmMain::PreparaLigacao() {
  ListaPortasSeriais(*mapa_, TabelaPortas_);
  cbPorta->setUpdatesEnabled(false);
  for (const std::string& porta : PortasOferecidas(TabelaPortas_, mapa_->InicioNomePorta()))
    cbPorta->addItem(QString::fromStdString(porta));
  cbPorta->setUpdatesEnabled(true);
  if (cbPorta->count() == 0) {
    cbPorta->setEnabled(false);
    lbUSB->setEnabled(false);
    return;
  }
  cbPorta->setCurrentIndex(0);  // raises no change event: activated is the user's alone
  cbPortaChange();
  edAddress->setEnabled(false);
  edPorta->setEnabled(false);
  btConectar->setEnabled(false);
  lbEthernet->setEnabled(false);
}

void TfmMain::Protegido(void (TfmMain::*handler)()) {
  try {
    (this->*handler)();
  } catch (...) {
    ReportaErro(mensagens_, std::current_exception());
  }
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

void TfmMain::FormDestroy() {
  // A network read may wait for the printer: wake it, so that the wait below ends at once.
  link_.InterrompeRede();
  EncerraTeste();
  link_.FechaPorta();
}

// The transfer's questions, answered by the window.
class TfmMain::ObservadorJanela final : public ObservadorTransferencia {
 public:
  explicit ObservadorJanela(TfmMain& janela) : j_(janela) {}

  bool Confirma() override { return j_.mensagens_.Confirmacao(DeStd(TextoConfirmaAtualizacao)); }
  void EncerraDeteccao() override { j_.EncerraTeste(); }
  void Mensagem(std::string_view texto, std::string_view, IconeMensagem icone) override {
    if (icone == IconeMensagem::Informacao)
      j_.mensagens_.Aviso(DeStd(texto));
    else
      j_.mensagens_.Erro(DeStd(texto));
  }
  void PreparaJanela() override {
    // From here on the printer waits for its image: no closing, and the port stays as it is.
    j_.DefineTransferenciaEmCurso(true);
    // The frame loses its menu and close box in place: a window made anew would stay blank
    // through the pauses ahead, when no event is handled.
    const Qt::WindowFlags semFechar =
        j_.windowFlags() & ~(Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    j_.overrideWindowFlags(semFechar);
    if (QWindow* janela = j_.windowHandle()) janela->setFlags(semFechar);
    j_.btEnviar->setEnabled(false);
    j_.lbAguarde->setVisible(true);
    j_.repaint();
  }
  void MostraProgresso(int maximo) override {
    j_.lbAguarde->setVisible(false);
    j_.ProgressBar->setVisible(true);
    j_.ProgressBar->setValue(0);
    j_.ProgressBar->setMaximum(maximo);
  }
  void Progresso(int posicao) override {
    j_.ProgressBar->setValue(posicao);
    j_.repaint();
  }
  // Once per block: whatever waits in the queue, so the window keeps drawing and answering.
  void ProcessaEventos() override { QCoreApplication::processEvents(); }
  void EscondeProgresso() override { j_.ProgressBar->setVisible(false); }
  void Termina() override {
    emit j_.AplicacaoTermina();
    // Straight out of the event loop: a quit would first ask the window to close, which it
    // refuses while the transfer is on.
    QCoreApplication::exit(0);
  }

 private:
  TfmMain& j_;
};

void TfmMain::btEnviarClick() {
  ObservadorJanela observador(*this);
  Transferencia transferencia(link_, RelogioReal(), observador, FonteDaPasta(PastaFirmware()));
  ultimaTransferencia_ = transferencia.Executa(resultado_);
}

void TfmMain::closeEvent(QCloseEvent* evento) {
  if (transferenciaEmCurso_)
    evento->ignore();
  else
    QWidget::closeEvent(evento);
}

void TfmMain::cbPortaChange() {
  if (transferenciaEmCurso_) return;
  const std::string porta = cbPorta->currentText().toStdString();
  EncerraTeste();
  link_.FechaPorta();
  if (link_.AbrePorta(mapa_->CaminhoPorta(porta), VelocidadeSerial) != 0) {
    IniciaTeste();
  } else {
    mensagens_.Erro(DeStd(MensagemErroAbrirPorta(porta)));
  }
}

void TfmMain::btConectarClick() {
  ClientSocket1->Close();
  ClientSocket1->Port = StrToInt(edPorta->text());
  ClientSocket1->Address = edAddress->text();
  try {
    ClientSocket1->Open();
    btConectar->setEnabled(false);
  } catch (const std::exception&) {
    ClientSocket1->Close();
    mensagens_.Erro(DeStd(TextoErroConexao));
  }
}

void TfmMain::ClientSocket1Connect() {
  link_.UsaConexao(ClientSocket1->TomaConexao());
  IniciaTeste();
}

void TfmMain::EntregaDeteccao(bool identificada, const Identificacao& resultado) {
  // The worker waits until this returns: an error here must not keep it waiting.
  try {
    if (identificada)
      MostraIdentificacao(resultado);
    else
      LimpaIdentificacao();
  } catch (...) {
    ReportaErro(mensagens_, std::current_exception());
  }
  emit IdentificacaoEntregue(identificada);
}

void TfmMain::MostraIdentificacao(const Identificacao& resultado) {
  MostraTexto(lbModelo, DeStd(resultado.NomeModelo));
  // The printer's own bytes: shown one character each, whatever they are.
  MostraTexto(lbVersion, QString::fromLatin1(resultado.Versao()) + QStringLiteral(" (") +
                             QString::fromLatin1(resultado.DataCurta()) + QStringLiteral(")"));
  const ModeloImpressora* modelo = ModeloPorCodigo(resultado.ModeloDetectado);
  const QString oferecida = modelo ? DeStd(VersaoOferecida(*modelo)) : QString();
  lbMSG->setVisible(true);
  if (resultado.DiferencaDatas > 0) {
    MostraTexto(lbMSG, DeStd(TextoNovaVersao) + oferecida);
    btEnviar->setEnabled(true);
  } else {
    MostraTexto(lbMSG, DeStd(TextoVersaoAtualizada));
  }
}

void TfmMain::LimpaIdentificacao() {
  MostraTexto(lbVersion, QString());
  MostraTexto(lbModelo, QString());
  btEnviar->setEnabled(false);
  TimerNoImpr->start();
}

void TfmMain::TimerNoImprTimer() {
  if (ImprDetectada()) {
    Led->setVisible(true);
    Led->setPicture(LedVerde->picture());
    TimerNoImpr->stop();
  } else {
    Led->setVisible(Led->isHidden());
  }
}

}  // namespace zq417::app
