// The updater window's behaviour, with no toolkit: the port list and the network connection, the
// ports as they come and go, the detection worker and its display, the status lamp, "Atualizar"
// from the confirmation to the end of the program, and whether the window may close. A window (Qt,
// Win32) is a view: it forwards its events here, and this asks it for what the user sees through
// VisaoJanela.
//
// Threads: every method runs on the window's thread. The detection worker and the transfer run on
// threads of their own, and so does the port watcher: they reach this only through the view's
// NoFioDaJanela.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "VisaoJanela.h"
#include "common/Fios.h"
#include "common/Relogio.h"
#include "common/TravaEnergia.h"
#include "link/Descoberta.h"
#include "link/MapaSerial.h"
#include "link/VigiaPortas.h"
#include "printer/ConducaoVisita.h"
#include "printer/Impressora.h"
#include "update/Historico.h"
#include "update/Imagens.h"
#include "update/Transferencia.h"
#include "visit/MaquinaVisita.h"

namespace zq417 {

// The status lamp's blink: visible and hidden in turn, this long each.
inline constexpr std::chrono::milliseconds IntervaloPisca{500};

// What the controller works with, so that tests can put fakes in place of the system.
struct AmbienteJanela {
  std::unique_ptr<MapaSerial> mapa;  // the system's serial device map when null
  CriaVigiaPortas vigia;             // the system's watch on that map when empty
  // Every pause and bound: the printer's, and the watcher's settling; the real clock when null.
  Relogio* relogioPausas = nullptr;
  PrinterLink::AbridorSerial abreSerial = AbrePortaSerial;
  ConectorTcp conecta = ConectaImpressora;
  // Chooses the images the window offers and sends (EscolheFirmware); when empty, from the
  // program's own folders, images and keys (FontesDoPrograma).
  std::function<FirmwareDisponivel()> firmware;
  CriaFio fios = CriaFioDoSistema;
  // Where each update's outcome is recorded; when empty, the history of updates of this computer
  // (update/Historico.h), as "zq417-updater".
  std::function<void(const RegistroHistorico&)> historico;
  // Keeps the computer from sleeping and shutting down from the entry packet to the outcome; the
  // system's when null.
  std::unique_ptr<TravaEnergia> trava;
};

class ControladorJanela {
 public:
  ControladorJanela(VisaoJanela& visao, AmbienteJanela ambiente);
  ~ControladorJanela();  // FormDestroy, if the view has not run it
  ControladorJanela(const ControladorJanela&) = delete;
  ControladorJanela& operator=(const ControladorJanela&) = delete;

  // The window's construction, once its controls exist: clears the detection labels, starts
  // following the ports, lists them and opens the first (starting detection on it) or leaves the
  // network way open, shows the program's version and the warning, and starts the lamp blinking.
  // A box about a port that cannot be opened comes before the window is shown.
  void Inicia();

  // The port map may have changed (the watcher's notice): discovery runs again, with the same
  // filter, and the window follows. The port in use gone: its printer is let go, the display
  // cleared and the user told. No port in use and a printer port come: it is opened and
  // identified as at start, a network connection giving way to it. During a transfer, or while
  // a box waits for the user, it waits for the end of that.
  void PortasMudaram();

  // The window's events.
  void cbPortaChange(const std::string& porta);  // the user chose another port
  void btConectarClick(const std::string& endereco, const std::string& porta);
  void btEnviarClick();  // "Atualizar": the confirmation; the transfer then runs on its own thread
  // The user asks to close the window (close box, system menu, Alt+F4). True: it closes now.
  // During a transfer that has not yet written its update entry packet, the transfer is called
  // off and the application ends as soon as it has stopped (false now). From the entry packet on
  // until the outcome, refused (false).
  bool PedeFechar();
  // The system asks whether the session may end (shutdown, restart, sign-out). Before the update
  // entry packet this is a close: a transfer that runs is called off, and the answer is yes. From
  // the entry packet until the outcome, no: the printer waits for its image, and the window says
  // why in lbMSG. Once the answer has been yes, the view runs FormDestroy when the session ends,
  // for the process ends with it.
  bool PedeFimDaSessao();
  // Whether the window may close now, asking nothing.
  bool PodeFechar() const { return !Atualizando(); }
  // The window is going away: stops any worker, waits for a transfer to end, closes the link.
  void FormDestroy();

  // State a view or a test may look at.
  bool TemTeste() const { return impressora_->TemTeste(); }
  // A detection pass is running and has not handed its outcome over yet.
  bool DeteccaoPendente() const { return estado_ == Estado::Identificando; }
  bool ImprDetectada() const { return impressora_->ImprDetectada(); }
  bool TransferenciaEmCurso() const { return Atualizando(); }
  std::optional<ResultadoTransferencia> UltimaTransferencia() const { return ultima_; }
  // The printer this window talks to. Its link and results belong to a running worker.
  const zq417::Impressora& ImpressoraLigada() const { return *impressora_; }
  // Whether the ports are being followed (false when the system would not watch them).
  bool SeguePortas() const { return vigia_ != nullptr; }

 private:
  class FrenteJanela;

  // Where the window stands with the printer on its link. The flags further down are what is
  // independent of it.
  enum class Estado {
    SemLigacao,       // no port open and no connection made (or the one made was lost)
    Identificando,    // a detection pass runs on the link open now and has not handed over yet
    NaoIdentificada,  // the link is open; its last pass identified nothing, or had no verdict
    Identificada,     // the printer on the link is identified: "Atualizar" acts on it
    Atualizando,      // "Atualizar" confirmed: its run owns the link until the outcome is told
    Fechando,         // the user closed the window before the entry packet: it goes once the run
                      // has stopped
    Encerrada,        // the application was told to end, or the window is going away
  };
  bool Atualizando() const { return estado_ == Estado::Atualizando || estado_ == Estado::Fechando; }

  void PreparaLigacao();
  void IniciaVigia();
  void AplicaModo();
  void Desconecta();
  void RetiraAvisoDesconexao();
  void NovaImpressora();
  void EscolheFirmware();
  void IniciaTeste();
  void EncerraTeste();
  void Entrega(bool identificada, const Identificacao& resultado);
  void MostraIdentificacao(const Identificacao& resultado);
  void LimpaIdentificacao();
  // The network connection is made: identification starts on it.
  void ClientSocket1Connect();

  void LigaTimerNoImpr();
  void DesligaTimerNoImpr();
  void AgendaTique(unsigned geracao);
  void TimerNoImprTimer();

  // "Atualizar" ended before its run began (declined, or the printer changed under the box): the
  // visit concludes on the window's thread.
  void ConcluiSemTransferencia();
  void ConcluiTransferencia(const RelatorioVisita& relatorio);

  RespostaCaixa Pergunta(const Caixa& caixa);
  void Erro(std::string texto);

  VisaoJanela& visao_;
  std::unique_ptr<MapaSerial> mapa_;
  Relogio& relogio_;
  std::function<FirmwareDisponivel()> escolheFirmware_;
  // The images chosen for the last detection pass: what it offered is what "Atualizar" sends.
  std::shared_ptr<const FirmwareDisponivel> firmware_;
  std::vector<std::string> recusasMostradas_;  // each refusal is told once
  CriaFio fios_;
  // Taken by the transfer's thread as the entry packet goes, let go on the window's thread once
  // that thread has ended.
  std::unique_ptr<TravaEnergia> trava_;
  CriaVigiaPortas criaVigia_;
  PrinterLink::AbridorSerial abridor_;
  ConectorTcp conector_;
  std::function<void(const RegistroHistorico&)> historico_;
  TabelaPortas TabelaPortas_{};
  // Made anew whenever the link it had is let go for good (a port gone, the network given up for
  // a port): nothing of the last printer, its identification included, survives it. Its
  // generation counts how often, so that a question answered about one printer never acts on the
  // next.
  std::unique_ptr<zq417::Impressora> impressora_;
  unsigned geracaoImpressora_ = 0;
  // The last identification delivered, copied on the window's thread: the printer object's own
  // is written by the next pass while the window reads.
  Identificacao identificada_;

  Estado estado_ = Estado::SemLigacao;
  // The ports as the selector lists them, the one chosen there ("" for none).
  std::vector<std::string> portas_;
  std::string portaSelecionada_;
  // The link open now: where it goes (a port, or ADDRESS:PORT), and the port's name when it is a
  // port ("" for the network). Meaningful while the state has a link.
  Destino destino_;
  std::string portaEmUso_;
  bool redeEmUso_ = false;        // a network connection was made and is the link
  bool avisoDesconexao_ = false;  // lbMSG says the printer was disconnected
  bool mudancaPendente_ = false;  // a change of the map waits for a transfer or a box
  int caixasAbertas_ = 0;
  // TimerNoImpr: enabled or not; each enabling gets a new generation so stale ticks do nothing.
  bool timerLigado_ = false;
  unsigned geracaoTimer_ = 0;
  bool ledVisivel_ = true;

  // "Atualizar": the visit to the printer, from the confirmation to its outcome, and its driver,
  // on the window's thread for the question and on a thread of its own for the rest.
  std::unique_ptr<MaquinaVisita> visita_;
  std::unique_ptr<FrenteJanela> frente_;
  std::unique_ptr<Cancelamento> cancelamento_;  // of the visit that runs
  std::unique_ptr<CondutorVisita> condutor_;
  bool sessaoBloqueada_ = false;  // the view holds the session for the printer
  bool destruida_ = false;        // FormDestroy has run
  std::thread fioTransferencia_;
  std::optional<ResultadoTransferencia> ultima_;
  // Last: stopped first, while everything its notices reach still exists.
  std::unique_ptr<zq417::VigiaPortas> vigia_;
};

}  // namespace zq417
