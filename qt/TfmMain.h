// The updater's window in Qt: builds its controls from the layout, forwards their events to the
// window controller, and carries out what the controller asks. It decides nothing.
#pragma once

#include <QSessionManager>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "ControleFigura.h"
#include "Mensagens.h"
#include "controller/ControladorJanela.h"
#include "controller/FilaDaJanela.h"
#include "controller/LayoutJanela.h"
#include "controller/VisaoJanela.h"

namespace zq417::qt {

class TfmMain : public QWidget, public VisaoJanela {
  Q_OBJECT

 public:
  // `ambiente` is what the controller works with (the system's by default); `mensagens` shows the
  // boxes. The controls are built from the layout's rows; the controller then lists the ports and
  // opens the first: a box about a port that cannot be opened is shown before the window is.
  TfmMain(AmbienteJanela ambiente, Mensagens& mensagens, QWidget* pai = nullptr);
  ~TfmMain() override;  // FormDestroy

  // A control, owned by the window, named after its layout row (objectName).
  QWidget* Widget(Controle controle) const {
    return controles_[static_cast<std::size_t>(controle)];
  }
  template <typename W>
  W* Widget(Controle controle) const {
    return qobject_cast<W*>(Widget(controle));
  }

  ControladorJanela& Controlador() { return *controlador_; }

  // The view.
  void DefineTexto(Controle controle, std::string_view texto) override;
  void DefineVisivel(Controle controle, bool visivel) override;
  void DefineHabilitado(Controle controle, bool habilitado) override;
  void ListaPortas(const std::vector<std::string>& portas, int selecionada) override;
  void DefineMaximoProgresso(int maximo) override;
  void DefinePosicaoProgresso(int posicao) override;
  void AcendeLampadaVerde() override;
  RespostaCaixa MostraCaixa(const Caixa& caixa) override;
  void RemoveBotaoFechar() override;
  void BloqueiaFimDaSessao(std::string_view motivo) override;
  void LiberaFimDaSessao() override;
  void EncerraAplicacao() override;
  void NoFioDaJanela(std::function<void()> funcao, std::chrono::milliseconds atraso) override;

 public slots:
  // The process was told to end (SIGTERM, SIGINT, SIGHUP): answered as the end of a session. The
  // window closes unless a printer is past its update entry packet; then it stays and says why.
  void EncerramentoPedido();

 signals:
  // The controller has ended the application (after a transfer past its entry step).
  void AplicacaoTermina();

 protected:
  void showEvent(QShowEvent* evento) override;
  void closeEvent(QCloseEvent* evento) override;

 private slots:
  // Runs the functions posted to the window's thread, in order.
  void AtendeFila();
  // The session manager asks whether the session may end (logout, shutdown): the controller
  // decides, and a refusal cancels it where the session allows the program to interact.
  void FimDaSessaoPedido(QSessionManager& sessao);

 private:
  void CriaControles();
  void FormShow();

  Mensagens& mensagens_;
  std::array<QWidget*, NumeroControles> controles_{};  // in the layout's order
  // Functions posted from any thread. The queue is ours, under our own lock, and the event that
  // wakes the window carries nothing: what a worker hands over is never passed through Qt.
  FilaDaJanela fila_;
  std::unique_ptr<ControladorJanela> controlador_;
  bool jaMostrada_ = false;
};

}  // namespace zq417::qt
