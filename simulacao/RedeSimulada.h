// The far side of the simulated links: emulated printers (sim::ImpressoraEmulada with its script,
// sim::Roteiro) in the test's own process, reached over simulated TCP connections by address and
// port, or over simulated serial lines by path, in virtual time. An address that hosts no printer
// either refuses a connection at once or answers nothing, as a dead address does.
//
// Every draw of a run comes from the network's seed: the wire's delays and cuts on each link, the
// time a connection takes. The trace of every link (what was written, what arrived, when) is kept
// when asked for, so that two runs of one seed can be compared byte for byte.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "LacoVirtual.h"
#include "LigacaoSimulada.h"
#include "Sorteio.h"
#include "link/ConexaoRede.h"
#include "link/PrinterLink.h"
#include "sim/ImpressoraEmulada.h"
#include "sim/Registro.h"

namespace zq417::simulacao {

// One emulated printer and the link it is on: it takes what arrives, and carries out its acts
// (answers, hang-ups, restarts) when they fall due. Over TCP it serves one connection at a time,
// later ones waiting their turn as in a listen backlog; a serial printer is behind one line.
class ImpressoraSimulada {
 public:
  ImpressoraSimulada(LacoVirtual& laco, TipoLigacao tipo, int indice,
                     const sim::ConfigImpressora& config, sim::Registro& registro);
  ~ImpressoraSimulada();
  ImpressoraSimulada(const ImpressoraSimulada&) = delete;
  ImpressoraSimulada& operator=(const ImpressoraSimulada&) = delete;

  int Indice() const { return indice_; }
  TipoLigacao Tipo() const { return tipo_; }
  // A link reaches the printer: a connection accepted, the serial port opened.
  void Liga(std::shared_ptr<LigacaoSimulada> ligacao);
  // Serial: the cable has been pulled; the port no longer opens.
  bool CaboSolto() const { return caboSolto_; }
  // The image of its last good update (kept when the configuration says so); empty when none.
  const std::vector<std::uint8_t>& Recebida() const { return recebida_; }
  // How many connections it has accepted.
  int Conexoes() const { return conexoes_; }

 private:
  void Avanca();
  void Remarca();
  // The link in use is over: the printer forgets answers not yet given, and takes the next one.
  void Solta();

  LacoVirtual& laco_;
  const TipoLigacao tipo_;
  const int indice_;
  sim::ImpressoraEmulada impressora_;
  Prazo prazo_;
  std::shared_ptr<LigacaoSimulada> ligacao_;
  std::deque<std::shared_ptr<LigacaoSimulada>> espera_;  // TCP: connections waiting their turn
  std::vector<sim::Ato> atos_;
  std::vector<std::uint8_t> recebida_;
  bool caboSolto_ = false;
  int conexoes_ = 0;
};

class RedeSimulada {
 public:
  // `impressoras`: how many printers the network may host, counted from 0. `guardaQuadros`: keep
  // every packet in the log (sim::Registro); a fleet of thousands keeps its counts only.
  // `rastreia`: keep the trace of every link.
  RedeSimulada(LacoVirtual& laco, std::uint64_t semente, int impressoras = 1,
               bool guardaQuadros = true, bool rastreia = true);
  RedeSimulada(const RedeSimulada&) = delete;
  RedeSimulada& operator=(const RedeSimulada&) = delete;

  LacoVirtual& Laco() const { return laco_; }
  std::uint64_t Semente() const { return semente_; }
  sim::Registro& Registro() { return registro_; }
  // Every link's trace, in the order things happened.
  const Rastro& Rastreado() const { return rastro_; }
  // How the wire treats each new link: by default as its kind does (Perturbacoes::Serial, Tcp).
  std::optional<Perturbacoes> perturbacoes;

  // Printer `indice` (counted from 0) listens at `endereco`:`porta`, configured by `config`, which
  // must outlive the network.
  ImpressoraSimulada& PoeNaRede(int indice, const std::string& endereco, int porta,
                                const sim::ConfigImpressora& config);
  // Printer `indice` is behind the serial port `caminho`.
  ImpressoraSimulada& PoeNaSerial(int indice, const std::string& caminho,
                                  const sim::ConfigImpressora& config);
  // Nothing listens at `endereco`:`porta`, on a host that is there: a connection is refused. An
  // address that is neither a printer's nor refused answers nothing at all.
  void Recusa(const std::string& endereco, int porta);
  ImpressoraSimulada* Impressora(int indice);
  // What the updater wrote to printer `indice`.
  const EscritasAtualizador& Escritas(int indice) const {
    return escritas_.at(static_cast<std::size_t>(indice));
  }

  // --- For the updater's side ---
  // What a connection attempt to `endereco`:`porta` meets after one round trip (`ida`): a printer
  // that takes it (its link), a refusal, or nothing ever (no error and no link).
  struct Tentativa {
    std::shared_ptr<LigacaoSimulada> ligacao;
    std::error_code erro;
    std::chrono::microseconds ida{0};
  };
  Tentativa Tenta(const std::string& endereco, int porta);
  // The attempt, met when it comes: the printer takes the connection then.
  void Completa(const Tentativa& tentativa);
  // A blocking connection, as ConectaTcp makes one: the clock moves on by the attempt's round trip,
  // or by `limite` when nothing answers. Null when refused or given up; `erro` then says why.
  std::unique_ptr<ConexaoRede> ConectaTcp(const std::string& endereco, int porta,
                                          std::chrono::milliseconds limite,
                                          std::string* erro = nullptr);
  // What opens the serial ports of this network, for a PrinterLink.
  PrinterLink::AbridorSerial AbridorSerial();

 private:
  struct Ponto {
    std::string endereco;
    int porta;
    auto operator<=>(const Ponto&) const = default;
  };
  std::shared_ptr<LigacaoSimulada> NovaLigacao(ImpressoraSimulada& impressora);

  LacoVirtual& laco_;
  const std::uint64_t semente_;
  Sorteio sorteio_;  // the times connections take
  sim::Registro registro_;
  Rastro rastro_;
  const bool rastreia_;
  std::vector<std::unique_ptr<ImpressoraSimulada>> impressoras_;
  std::map<Ponto, ImpressoraSimulada*> naRede_;
  std::map<std::string, ImpressoraSimulada*> naSerial_;
  std::map<Ponto, bool> recusam_;
  std::vector<int> ligacoes_;  // links made so far, by printer: each link's seed is its own
  std::vector<EscritasAtualizador> escritas_;  // by printer
};

}  // namespace zq417::simulacao
