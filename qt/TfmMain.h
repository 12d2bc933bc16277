// The updater's window in Qt: builds its controls from the layout, forwards their events to the
// window controller, and carries out what the controller asks. It decides nothing.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "ControleFigura.h"
#include "Mensagens.h"
#include "controller/ControladorJanela.h"
#include "controller/FilaDaJanela.h"
#include "controller/VisaoJanela.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace Ui {
class TfmMain;
}

namespace zq417::qt {

class TfmMain : public QWidget, public VisaoJanela {
  Q_OBJECT

 public:
  // `ambiente` is what the controller works with (the system's by default); `mensagens` shows the
  // boxes. The controller lists the ports and opens the first; a box about a port that cannot be
  // opened is shown before the window is.
  TfmMain(AmbienteJanela ambiente, Mensagens& mensagens, QWidget* pai = nullptr);
  ~TfmMain() override;  // FormDestroy

 private:
  std::unique_ptr<Ui::TfmMain> ui_;

 public:
  // The controls, owned by the window.
  QPushButton* btEnviar;
  QProgressBar* ProgressBar;
  QFrame* Bevel3;
  QLabel* Label1;
  QComboBox* cbPorta;
  QLabel* Label2;
  QLabel* lbVersion;
  QLabel* StaticText1;
  ControleFigura* Led;
  ControleFigura* LedAmarelo;
  ControleFigura* LedVermelho;
  ControleFigura* LedVerde;
  QLabel* lbMain;
  QLabel* lbAguarde;
  QLineEdit* edAddress;
  QLineEdit* edPorta;
  QPushButton* btConectar;
  QLabel* lbEthernet;
  QLabel* lbUSB;
  QLabel* Label7;
  ControleFigura* Image1;
  QLabel* lbRelease;
  QLabel* lbModelo;
  QLabel* Label4;
  QLabel* lbMSG;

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
  void EncerraAplicacao() override;
  void NoFioDaJanela(std::function<void()> funcao, std::chrono::milliseconds atraso) override;

 signals:
  // The controller has ended the application (after a transfer past its entry step).
  void AplicacaoTermina();

 protected:
  void showEvent(QShowEvent* evento) override;
  void closeEvent(QCloseEvent* evento) override;

 private slots:
  // Runs the functions posted to the window's thread, in order.
  void AtendeFila();

 private:
  QWidget* Widget(Controle controle) const;
  void FixaFontesEmPixels();
  void FormShow();

  Mensagens& mensagens_;
  // Functions posted from any thread. The queue is ours, under our own lock, and the event that
  // wakes the window carries nothing: what a worker hands over is never passed through Qt.
  FilaDaJanela fila_;
  std::unique_ptr<ControladorJanela> controlador_;
  bool jaMostrada_ = false;
};

}  // namespace zq417::qt
