// The visit to one printer as a machine, one level above the protocol's: reach the printer,
// identify it, decide against the image on offer, ask for confirmation, prepare the image, enter
// update mode and transfer, look for the printer again after its restart, and record how it ended.
//
// Theory of operation. Like the protocol machines it holds no link, no clock and no thread: an
// event comes in (a connection made, a machine run to its end, the user's answer, a request to
// stop), and the actions that follow go out: steps a driver takes at once (close the link, the
// printer enters or leaves update mode, show progress, record the outcome), then the one action it
// waits on (connect, run a protocol machine, prepare an image, ask the user, pause) or the visit's
// conclusion. While a protocol machine runs, the driver tells the visit of its entry packet and
// its reports, and the visit answers with steps alone: the run goes on. An event that the visit's
// stage does not allow is a driver's fault, and throws, naming both.
//
// Every decision about the printer is made here, once, whatever drives the visit (the window, the
// command line on a serial port or a bench, the event loop of a network fleet, a test's script):
// what is offered, the plan of --check, when a request to stop calls the visit off and when it is
// waited out, what "in update mode" means, when a connection is made again, and verification.
// The visit's report (RelatorioVisita) is what every output is made from.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/MaquinaIdentificacao.h"
#include "protocol/MaquinaTransferencia.h"
#include "update/Transferencia.h"
#include "visit/RelatorioVisita.h"

namespace zq417 {

// What is asked of a visit.
struct OpcoesVisita {
  std::string alvo;    // the port or ADDRESS:PORT, as reports name it (safely quoted)
  bool serial = true;  // the printer is on a serial port (else on the network)
  // --check: the printer is identified and its plan told; nothing more is sent.
  bool planeja = false;
  // After a good update the printer is looked for again and its new date checked (--verify, the
  // bench).
  bool verifica = false;
  // The connection of the identification may be found dropped when the update begins (a fleet's
  // printers wait idle through the confirmation): it is then made anew, once, before the printer
  // hears of an update.
  bool religaOciosa = false;
  // The version and date each model is offered: those of the image that would be sent.
  OfertaFirmware oferta;
  // The report's words for a visit called off by a request to stop before its entry packet.
  std::string textoParada;
};

// What the front end is shown of a visit as it goes.
struct ProgressoVisita {
  enum class Tipo {
    Iniciou,         // the update begins (after the confirmation)
    Entrou,          // the printer answered the entry packet: it erases its memory, then waits
    Pronta,          // it is ready: `numero` blocks will go
    Bloco,           // block `numero` goes for the first time, or again after a restart
    BlocosEnviados,  // every block went: the end packet is next
    Verificando,     // it is looked for again after its restart
    Concluiu,        // the report is final
  };
  Tipo tipo = Tipo::Iniciou;
  int numero = 0;
};

struct EventoVisita {
  enum class Tipo {
    Inicia,
    // The link asked for is open (`ok`), or not (`motivo` says why); `nova`: a connection made
    // now, not the one kept since the identification.
    Conectou,
    // The protocol machine asked for has concluded. `chamadaFora`: a request to stop was heeded
    // during its run, before its entry packet (whatever then ended the run).
    Conduziu,
    ImagemPronta,     // the image asked for (`imagem`), or why there is none
    Respondeu,        // the user's answer to the confirmation: `sim`
    ImpressoraMudou,  // the printer the question was about is no longer the one on the link
    Entrando,         // the running transfer's entry packet goes now
    Relatou,          // the running transfer reports `relato`
    Esperou,          // the pause asked for is over
    // A request to stop, heeded before the entry packet, comes before the action asked for is
    // carried out: the visit calls itself off, or goes on and asks for it again.
    Parar,
  };
  Tipo tipo = Tipo::Inicia;
  Instante agora{};
  bool sim = false;  // Conectou: ok; Respondeu: yes; Conduziu: called off
  bool nova = false;
  std::string motivo = {};
  ImagemParaEnvio imagem = {};
  Relato relato = {};
  // Respondeu, in a visit begun from an identification: the printer as its detection left it
  // when the user answered (a pass that was still running when the question came has ended).
  std::optional<Identificacao> identificacao = {};

  static EventoVisita Inicia(Instante agora) { return {Tipo::Inicia, agora}; }
  static EventoVisita Conectou(bool ok, bool nova, std::string motivo, Instante agora);
  static EventoVisita Conduziu(bool chamadaFora, Instante agora);
  static EventoVisita ImagemPronta(ImagemParaEnvio imagem, Instante agora);
  static EventoVisita Respondeu(bool sim, Instante agora,
                                std::optional<Identificacao> identificacao = std::nullopt);
  static EventoVisita ImpressoraMudou(Instante agora) { return {Tipo::ImpressoraMudou, agora}; }
  static EventoVisita Entrando(Instante agora) { return {Tipo::Entrando, agora}; }
  static EventoVisita Relatou(const Relato& relato, Instante agora);
  static EventoVisita Esperou(Instante agora) { return {Tipo::Esperou, agora}; }
  static EventoVisita Parar(Instante agora) { return {Tipo::Parar, agora}; }
};

// A step the driver takes at once.
struct PassoVisita {
  enum class Tipo {
    Fecha,  // close the link: the port, or the connection, goes back to the system
    // From here on the printer waits for its image: the computer is kept up, and a request to
    // stop waits for this printer. Before its entry packet is written.
    EntraEmModo,
    SaiDeModo,  // its transfer is over
    Mostra,     // show `progresso`
    Registra,   // the report is final: record it in the history
  };
  Tipo tipo = Tipo::Fecha;
  ProgressoVisita progresso;
};

// The action a driver waits on, or the visit's conclusion.
struct AcaoVisita {
  enum class Tipo {
    Conecta,  // open the link to the printer anew; Conectou
    // The link of the identification, for the update, as the driver kept it (one the printer
    // dropped while idle is found by the transfer); a new one, given PausaAntesIdentificacao to
    // settle, when the driver let it go meanwhile or `nova` says so. Conectou.
    Liga,
    // Run `maquina` over the link from its start to its conclusion (Entrando and Relatou as it
    // goes; Conduziu at its end). A transfer may be called off before its entry packet.
    Conduz,
    PreparaImagem,    // the image for `modelo` (never null), loaded and checked; ImagemPronta
    PedeConfirmacao,  // ask the user; Respondeu, or ImpressoraMudou
    Espera,           // wait `duracao`; Esperou
    Conclusao,        // the visit has ended, and its report is final
  };
  Tipo tipo = Tipo::Conclusao;
  bool nova = false;                         // Liga
  MaquinaProtocolo* maquina = nullptr;       // Conduz: the visit's own, valid until its event
  const ModeloImpressora* modelo = nullptr;  // PreparaImagem
  std::chrono::milliseconds duracao{0};      // Espera
};

// What follows one event: steps, then the action waited on; no action while a protocol machine
// runs and the visit only takes note (the driver goes on with it).
struct AcoesVisita {
  std::vector<PassoVisita> passos;
  std::optional<AcaoVisita> acao;
};

class MaquinaVisita {
 public:
  // A visit that reaches the printer and identifies it first (the command line).
  explicit MaquinaVisita(OpcoesVisita opcoes);
  // A visit to a printer identified already (the window, whose detection identified it and
  // offered the update with "Atualizar"): it begins at the confirmation.
  MaquinaVisita(OpcoesVisita opcoes, const Identificacao& identificacao);
  MaquinaVisita(const MaquinaVisita&) = delete;
  MaquinaVisita& operator=(const MaquinaVisita&) = delete;

  AcoesVisita Trata(const EventoVisita& evento);

  bool Concluiu() const { return etapa_ == Etapa::Concluida; }
  // Waiting for the user's answer.
  bool EsperaResposta() const { return etapa_ == Etapa::Confirmando; }
  const RelatorioVisita& Relatorio() const { return relatorio_; }
  // The last identification, as it stands.
  const Identificacao& Identificada() const { return id_; }

 private:
  // Where the visit stands; each waits for one action's event.
  enum class Etapa {
    Parada,
    Conectando,
    Identificando,
    Planejando,  // --check: the image an update would take
    Confirmando,
    PreparandoImagem,
    Ligando,
    Transferindo,
    EsperandoVolta,   // verification: the pause before each look
    ProcurandoVolta,  // verification: a connection to the printer
    IdentificandoVolta,
    Concluida,
  };
  static const char* NomeDa(Etapa etapa);
  static const char* NomeDo(EventoVisita::Tipo tipo);
  [[noreturn]] void Recusa(const EventoVisita& evento) const;

  AcoesVisita Inicia();
  AcoesVisita Conectou(const EventoVisita& evento);
  AcoesVisita Identificou();
  // The printer as identified goes into the report.
  void AnotaImpressora();
  AcoesVisita Decide();
  AcoesVisita Planejou(const EventoVisita& evento);
  AcoesVisita Respondeu(const EventoVisita& evento);
  AcoesVisita IniciaAtualizacao(Instante agora);
  AcoesVisita ImagemPronta(const EventoVisita& evento);
  AcoesVisita Ligou(const EventoVisita& evento);
  AcoesVisita Durante(const EventoVisita& evento);
  AcoesVisita Transferiu(const EventoVisita& evento);
  AcoesVisita ProcuraDeNovo(Instante agora, std::vector<PassoVisita> passos = {});
  AcoesVisita Voltou(const EventoVisita& evento);
  AcoesVisita Verificada(const Identificacao* depois, std::vector<PassoVisita> passos);
  AcoesVisita Parar();

  // The action the visit waits on now: asked for again after a request to stop it does not heed.
  AcoesVisita Pede(Etapa etapa, AcaoVisita acao, std::vector<PassoVisita> passos = {});
  // The update's duration so far.
  double Segundos(Instante agora) const;
  // How the update ended: its row of the outcome table, the system's words behind it, and words
  // of the visit's own in place of the row's.
  void AnotaDesfecho(ResultadoTransferencia resultado, std::string detalhe, std::string texto);
  // The visit ends so: its report is final, recorded (when `registra`, unless it only planned)
  // and shown.
  AcoesVisita Conclui(std::vector<PassoVisita> passos = {}, bool registra = true);
  AcoesVisita ConcluiSemTransferencia(ResultadoComando resultado, std::string texto);
  AcoesVisita ConcluiUpdate(ResultadoTransferencia resultado, std::string detalhe,
                            std::string texto = "", std::vector<PassoVisita> passos = {});

  OpcoesVisita opcoes_;
  Etapa etapa_ = Etapa::Parada;
  AcaoVisita aguardada_;  // the action asked for last
  RelatorioVisita relatorio_;
  Identificacao id_;
  std::unique_ptr<MaquinaIdentificacao> identificacao_;
  std::unique_ptr<MaquinaTransferencia> transferencia_;
  std::shared_ptr<const ImagemPreparada> imagem_;
  bool identificadaJa_ = false;  // begun from an identification
  bool ligacaoNova_ = false;     // the transfer's link was made for it
  bool religou_ = false;         // the idle link was found dropped and made anew once
  bool emModo_ = false;          // between EntraEmModo and SaiDeModo
  Instante inicioTransferencia_{};
  Instante prazoVolta_{};
};

}  // namespace zq417
