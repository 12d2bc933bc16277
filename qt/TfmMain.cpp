#include "TfmMain.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

#include "Aplicacao.h"
#include "controller/TextosJanela.h"

namespace zq417::qt {

namespace {

QColor Cor_(const Cor& cor) {
  return {cor.vermelho, cor.verde, cor.azul};
}

void PintaTexto(QWidget* controle, const QColor& cor) {
  QPalette paleta = controle->palette();
  paleta.setColor(QPalette::WindowText, cor);
  controle->setPalette(paleta);
}

QString Texto(std::string_view texto) {
  return QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size()));
}

QFont Fonte(const FonteLayout& f) {
  QFont fonte;
  // Positions are pixels, so the fonts are pixel heights too, whatever the screen's resolution.
  fonte.setPixelSize(f.pixels);
  fonte.setBold(f.negrito);
  if (f.face == "Arial Black") {
    // No metric-compatible Arial Black on this platform: the heaviest broad sans there is.
    fonte.setFamilies({QStringLiteral("Arial Black"), QStringLiteral("DejaVu Sans")});
    fonte.setWeight(QFont::Black);
  } else {
    fonte.setFamilies({Texto(f.face)});
  }
  return fonte;
}

// The pictures compiled into the program (recursos.qrc).
QPixmap Pixmap(Figura figura) {
  switch (figura) {
    case Figura::Nenhuma:
      break;
    case Figura::Logo:
      return QPixmap(QStringLiteral(":/imagens/logo.png"));
    case Figura::LampadaCinza:
      return QPixmap(QStringLiteral(":/imagens/led_cinza.png"));
    case Figura::LampadaAmarela:
      return QPixmap(QStringLiteral(":/imagens/led_amarelo.png"));
    case Figura::LampadaVermelha:
      return QPixmap(QStringLiteral(":/imagens/led_vermelho.png"));
    case Figura::LampadaVerde:
      return QPixmap(QStringLiteral(":/imagens/led_verde.png"));
  }
  return {};
}

// One control of the layout, of the kind its row says, with its row's text and settings.
QWidget* CriaControle(const ControleLayout& c, QWidget* pai) {
  switch (c.tipo) {
    case TipoControle::Rotulo:
    case TipoControle::Texto: {
      auto* rotulo = new QLabel(Texto(c.texto), pai);
      rotulo->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
      rotulo->setWordWrap(false);
      return rotulo;
    }
    case TipoControle::Moldura: {
      auto* moldura = new QFrame(pai);
      moldura->setFrameShape(QFrame::Box);
      moldura->setFrameShadow(QFrame::Sunken);
      return moldura;
    }
    case TipoControle::Lista: {
      auto* lista = new QComboBox(pai);
      lista->setEditable(false);
      return lista;
    }
    case TipoControle::Edicao:
      return new QLineEdit(Texto(c.texto), pai);
    case TipoControle::Botao:
      return new QPushButton(Texto(c.texto), pai);
    case TipoControle::Progresso: {
      auto* barra = new QProgressBar(pai);
      barra->setRange(0, c.maximo);
      barra->setValue(0);
      barra->setTextVisible(false);
      barra->setProperty("step", c.passo);
      return barra;
    }
    case TipoControle::Imagem: {
      auto* figura = new ControleFigura(pai);
      figura->setPicture(Pixmap(c.figura));
      figura->setTransparent(true);
      figura->setStretch(c.ajuste == AjusteFigura::Esticada);
      figura->setProportional(c.ajuste == AjusteFigura::Proporcional);
      return figura;
    }
  }
  return nullptr;
}

}  // namespace

TfmMain::TfmMain(AmbienteJanela ambiente, Mensagens& mensagens, QWidget* pai)
    : QWidget(pai), mensagens_(mensagens) {
  InicializaRecursos();
  setWindowTitle(Texto(TituloJanelaComVersao()));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(LarguraJanela, AlturaJanela);
  setFont(Fonte(FonteJanela));
  // The window, and lbMSG with it, in the button-face colour. Through the palette and not the
  // background role: a role would reach the labels and change the role their text is drawn in.
  QPalette paleta = palette();
  paleta.setColor(QPalette::Window, paleta.color(QPalette::Button));
  setPalette(paleta);
  setAutoFillBackground(true);
  CriaControles();

  controlador_ = std::make_unique<ControladorJanela>(*this, std::move(ambiente));
  auto* cbPorta = Widget<QComboBox>(Controle::cbPorta);
  connect(cbPorta, &QComboBox::activated, this,
          [this, cbPorta] { controlador_->cbPortaChange(cbPorta->currentText().toStdString()); });
  connect(Widget<QPushButton>(Controle::btConectar), &QPushButton::clicked, this, [this] {
    controlador_->btConectarClick(Widget<QLineEdit>(Controle::edAddress)->text().toStdString(),
                                  Widget<QLineEdit>(Controle::edPorta)->text().toStdString());
  });
  connect(Widget<QPushButton>(Controle::btEnviar), &QPushButton::clicked, this,
          [this] { controlador_->btEnviarClick(); });
  // The desktop's session manager asks before a logout or a shutdown.
  connect(qGuiApp, &QGuiApplication::commitDataRequest, this, &TfmMain::FimDaSessaoPedido);
  controlador_->Inicia();
}

TfmMain::~TfmMain() {
  // FormDestroy, while every control still exists.
  controlador_->FormDestroy();
  controlador_.reset();
}

void TfmMain::CriaControles() {
  // In the layout's order, which is also the order they stack in: the frame under what it frames.
  for (const ControleLayout& c : ControlesJanela) {
    QWidget* w = CriaControle(c, this);
    w->setObjectName(Texto(c.nome));
    w->setGeometry(c.area.x, c.area.y, c.area.largura, c.area.altura);
    if (c.fonte) w->setFont(Fonte(*c.fonte));
    if (c.fundoProprio) w->setAutoFillBackground(true);
    if (!c.visivel) w->setVisible(false);
    w->setEnabled(c.habilitado);
    if (c.tipo == TipoControle::Rotulo) w->adjustSize();
    controles_[static_cast<std::size_t>(c.controle)] = w;
  }
  for (std::size_t i = 1; i < OrdemFoco.size(); ++i)
    QWidget::setTabOrder(Widget(OrdemFoco[i - 1]), Widget(OrdemFoco[i]));
}

void TfmMain::FormShow() {
  for (const ControleLayout& c : ControlesJanela)
    if (c.cor) PintaTexto(Widget(c.controle), Cor_(*c.cor));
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

void TfmMain::DefineTexto(Controle controle, std::string_view texto) {
  QWidget* w = Widget(controle);
  if (auto* rotulo = qobject_cast<QLabel*>(w)) {
    rotulo->setText(Texto(texto));
    // Labels size themselves to their text from their left edge; the warning box keeps its size.
    if (LayoutDe(controle).tipo == TipoControle::Rotulo) rotulo->adjustSize();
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
  auto* cbPorta = Widget<QComboBox>(Controle::cbPorta);
  cbPorta->setUpdatesEnabled(false);
  cbPorta->clear();
  for (const std::string& porta : portas) cbPorta->addItem(QString::fromStdString(porta));
  cbPorta->setCurrentIndex(selecionada);  // raises no `activated`: that is the user's
  cbPorta->setUpdatesEnabled(true);
}

void TfmMain::DefineMaximoProgresso(int maximo) {
  Widget<QProgressBar>(Controle::ProgressBar)->setMaximum(maximo);
}

void TfmMain::DefinePosicaoProgresso(int posicao) {
  Widget<QProgressBar>(Controle::ProgressBar)->setValue(posicao);
}

void TfmMain::AcendeLampadaVerde() {
  Widget<ControleFigura>(Controle::Led)
      ->setPicture(Widget<ControleFigura>(Controle::LedVerde)->picture());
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

// On Linux the session is held by the answer to the session manager (FimDaSessaoPedido), and
// sleep and shutdown by the controller's logind lock: the reason is not handed over here.
void TfmMain::BloqueiaFimDaSessao(std::string_view) {}
void TfmMain::LiberaFimDaSessao() {}

void TfmMain::FimDaSessaoPedido(QSessionManager& sessao) {
  if (controlador_->PedeFimDaSessao()) return;
  // Refused: told to a session manager that lets the program speak up (the window already says
  // why). One that does not ends the session regardless.
  if (sessao.allowsInteraction()) sessao.cancel();
}

void TfmMain::EncerramentoPedido() {
  if (controlador_->PedeFimDaSessao()) close();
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
