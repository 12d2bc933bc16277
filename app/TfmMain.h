// The updater's window: the port selector and the network connection, the detection display with
// its status lamp, and the "Atualizar" button. A thin shell: the handlers call the printer link,
// discovery and the detection worker, and set the controls.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "ClienteTcp.h"
#include "Descoberta.h"
#include "DetectorImpressora.h"
#include "Identificacao.h"
#include "Imagem.h"
#include "Mensagens.h"
#include "PrinterLink.h"
#include "Transferencia.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace Ui {
class TfmMain;
}

namespace zq417::app {

// The printer's serial line speed.
inline constexpr std::uint32_t VelocidadeSerial = 9600;
// The status lamp's blink: visible and hidden in turn, this long each.
inline constexpr int IntervaloPiscaMs = 500;

class TfmMain : public QWidget {
  Q_OBJECT

 public:
  // `mapa` is the serial device map the window lists its ports from; `mensagens` shows its boxes.
  // Lists the ports and opens the first, starting detection on it; a box about a port that cannot
  // be opened is shown before the window is.
  TfmMain(std::unique_ptr<MapaSerial> mapa, Mensagens& mensagens, QWidget* pai = nullptr);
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
  QTimer* TimerNoImpr;
  QLabel* Label2;
  QLabel* lbVersion;
  QLabel* StaticText1;
  Imagem* Led;
  Imagem* LedAmarelo;
  Imagem* LedVermelho;
  Imagem* LedVerde;
  QLabel* lbMain;
  QLabel* lbAguarde;
  QLineEdit* edAddress;
  QLineEdit* edPorta;
  ClienteTcp* ClientSocket1;
  QPushButton* btConectar;
  QLabel* lbEthernet;
  QLabel* lbUSB;
  QLabel* Label7;
  Imagem* Image1;
  QLabel* lbRelease;
  QLabel* lbModelo;
  QLabel* Label4;
  QLabel* lbMSG;

  // Event handlers.
  void FormDestroy();
  void btEnviarClick();
  void TimerNoImprTimer();
  void cbPortaChange();
  void btConectarClick();
  void ClientSocket1Connect();
  void FormShow();

  // Detection: at most one worker at a time; main thread only.
  void IniciaTeste() { detector_.IniciaTeste(); }
  void EncerraTeste() { detector_.EncerraTeste(); }
  bool TemTeste() const { return detector_.TemTeste(); }
  bool ImprDetectada() const { return detector_.ImprDetectada(); }
  // The hand-over steps of a detection pass, run on the main thread.
  void MostraIdentificacao(const Identificacao& resultado);
  void LimpaIdentificacao();

  // The outcome of the last "Atualizar", if any.
  std::optional<ResultadoTransferencia> UltimaTransferencia() const { return ultimaTransferencia_; }

  // While a transfer runs it owns the link: a change of port selection must not reach it.
  void DefineTransferenciaEmCurso(bool emCurso) { transferenciaEmCurso_ = emCurso; }
  bool TransferenciaEmCurso() const { return transferenciaEmCurso_; }

  // The printer this window talks to. The link and the results belong to the worker while one
  // runs: touch them only after EncerraTeste.
  PrinterLink& Link() { return link_; }
  const Identificacao& Resultado() const { return resultado_; }
  const TabelaPortas& Portas() const { return TabelaPortas_; }

 signals:
  // A detection pass has handed its outcome over (after the display was updated).
  void IdentificacaoEntregue(bool identificada);
  // A transfer past its entry step has ended: the application is asked to end.
  void AplicacaoTermina();

 protected:
  void showEvent(QShowEvent* evento) override;
  // No closing while the printer is in update mode.
  void closeEvent(QCloseEvent* evento) override;

 private:
  class ObservadorJanela;

  void PreparaLigacao();
  void FixaFontesEmPixels();
  void EntregaDeteccao(bool identificada, const Identificacao& resultado);
  // Runs a handler; an error that escapes it is reported with the default error box.
  void Protegido(void (TfmMain::*handler)());

  Mensagens& mensagens_;
  std::unique_ptr<MapaSerial> mapa_;
  TabelaPortas TabelaPortas_;
  PrinterLink link_;
  Identificacao resultado_;
  DetectorImpressora detector_;
  bool transferenciaEmCurso_ = false;
  std::optional<ResultadoTransferencia> ultimaTransferencia_;
  bool jaMostrada_ = false;
};

}  // namespace zq417::app
