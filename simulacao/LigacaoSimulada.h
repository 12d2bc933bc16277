// One simulated link between the updater and an emulated printer, in memory, in virtual time: a USB
// serial line or a TCP connection. Bytes go on the wire when written and reach the other end after
// a delay drawn from the link's seed, in order; what the printer writes at once may reach the
// updater in pieces some time apart, and over TCP a piece may come late, as a segment sent again
// does. None of that may change what a healthy printer's update ends with: the pieces of a serial
// reply come closer together than the line's quiet that ends a reply, and a late TCP segment well
// within the shortest bound of a network read.
//
// The ends: the printer's side is fed to whoever hosts the printer (ImpressoraSimulada); the
// updater's side keeps what has arrived until the link's adapter takes it (a serial port, a
// blocking connection, an event-loop socket).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "LacoVirtual.h"
#include "Sorteio.h"

namespace zq417::simulacao {

using std::chrono::microseconds;

enum class TipoLigacao { Serial, Tcp };

// How the wire delays and cuts what crosses it, one way.
struct Perturbacao {
  microseconds atrasoMinimo{0};     // each piece's time on the wire: from the least
  microseconds atrasoMaximo{0};     // to the most
  int pedacosMaximos = 1;           // what is written at once comes in up to this many pieces
  microseconds intervaloMaximo{0};  // each piece up to this long after the one before
  std::uint64_t tardiaUmEm = 0;     // one write in this many comes late, whole (0: none)
  microseconds tardiaMinima{0};
  microseconds tardiaMaxima{0};
};

// What each way of a link does when nothing in the test says otherwise: nothing that may change
// what an update ends with. Serial: a USB line, whose replies come in bursts milliseconds apart,
// well inside the 30 ms of quiet that end a reply. TCP: a local network, whose segments may come up
// to 20 ms apart, so that a reply's pieces all come within 100 ms, the shortest pause between one
// read and the next packet (the tail of a reply of unknown length arriving after the next packet
// went could not be told from that packet's reply, on any link); and one write in two hundred
// comes up to 1.5 s late, as when its first segment is sent again, inside the 2 s that the
// shortest network read waits.
struct Perturbacoes {
  Perturbacao paraImpressora;
  Perturbacao paraAtualizador;
  static Perturbacoes Serial();
  static Perturbacoes Tcp();
  static Perturbacoes Nenhuma() { return {}; }
};

// What the updater wrote to one printer, over all its links: how much, and when it last did.
struct EscritasAtualizador {
  std::uint64_t bytes = 0;
  std::optional<Instante> ultima;
};

// A link's trace: one line per piece written or arrived and per event of the link, with its time
// to the microsecond.
using Rastro = std::string;

class LigacaoSimulada : public std::enable_shared_from_this<LigacaoSimulada> {
 public:
  // What the updater's end finds when nothing is left to read.
  enum class Estado {
    Aberta,
    Fechada,   // the printer closed the connection in order (FIN), after all it sent
    Quebrada,  // the printer broke it off (RST): what was on its way is lost
    Caiu,      // serial: the cable is out; reads and writes fail
    Encerrada  // the updater closed its end
  };

  // `escritas`, when given, counts what the updater writes here; `rastro`, when given, gets the
  // link's trace. Both must outlive the link.
  LigacaoSimulada(LacoVirtual& laco, TipoLigacao tipo, int impressora, std::uint64_t semente,
                  const Perturbacoes& perturbacoes, EscritasAtualizador* escritas, Rastro* rastro);
  ~LigacaoSimulada();
  LigacaoSimulada(const LigacaoSimulada&) = delete;
  LigacaoSimulada& operator=(const LigacaoSimulada&) = delete;

  TipoLigacao Tipo() const { return tipo_; }
  LacoVirtual& Laco() const { return laco_; }
  int Impressora() const { return impressora_; }

  // --- The updater's end ---
  // Puts `bytes` on the wire. False when the link takes nothing: closed, broken, cable out.
  bool Escreve(std::span<const std::uint8_t> bytes);
  // How many bytes have arrived and not been taken.
  std::size_t Disponiveis() const { return recebidos_.size() - lidos_; }
  // Takes up to `destino.size()` of them; how many.
  std::size_t Le(std::span<std::uint8_t> destino);
  // Drops what has arrived and not been taken (a serial purge); what is still on the wire comes.
  std::size_t DescartaRecebidos();
  // What the end finds besides bytes: Aberta while it may still get some.
  Estado Situacao() const { return estado_; }
  // The updater closes its end: over TCP the printer hears it after the wire's delay; a serial line
  // closed says nothing to the printer.
  void Fecha();
  // Called whenever bytes or an end (Fechada, Quebrada, Caiu) arrive at the updater's end.
  std::function<void()> aoChegar;

  // --- The printer's end ---
  // Called with each piece that arrives at the printer's end, and once when the updater's close
  // arrives (with nothing).
  std::function<void(std::span<const std::uint8_t>)> aoChegarNaImpressora;
  std::function<void()> aoFecharAtualizador;
  // The printer writes `bytes`; they reach the updater's end in pieces, as the wire cuts them.
  void EscreveDaImpressora(std::span<const std::uint8_t> bytes);
  // The printer closes in order once what it wrote has arrived (TCP); the cable is pulled (serial).
  void DesligaDaImpressora();
  // The printer breaks the connection off (TCP: RST, what is on its way is lost); the cable is
  // pulled (serial).
  void DerrubaDaImpressora();
  // The printer's end is gone: nothing more reaches it.
  bool ImpressoraSaiu() const { return impressoraSaiu_; }

 private:
  // One way of the wire: pieces in flight, in order, each with its time of arrival.
  struct Peca {
    Instante chegada;
    std::vector<std::uint8_t> bytes;
    Estado fim = Estado::Aberta;  // not Aberta: the end of the link, after the bytes before it
  };
  class Via {
   public:
    Via(LigacaoSimulada& dona, std::function<void(Peca&)> entrega);
    void Poe(Peca peca);
    void Esvazia() { pecas_.clear(), prazo_.Desmarca(); }
    Instante UltimaChegada() const { return ultima_; }

   private:
    void Entrega();
    LigacaoSimulada& dona_;
    std::deque<Peca> pecas_;
    Prazo prazo_;
    Instante ultima_{};
    std::function<void(Peca&)> entrega_;
  };

  // Cuts `bytes` into the pieces the wire gives them, each with its time of arrival.
  void Envia(Via& via, const Perturbacao& p, std::span<const std::uint8_t> bytes, char sentido);
  // Ends `via`: `fim` arrives after what is on its way, with the wire's own delay.
  void Termina(Via& via, const Perturbacao& p, Estado fim);
  void ChegouNoAtualizador(Peca& peca);
  void ChegouNaImpressora(Peca& peca);
  void Anota(char sentido, std::span<const std::uint8_t> bytes, const char* evento = nullptr);

  LacoVirtual& laco_;
  const TipoLigacao tipo_;
  const int impressora_;
  Sorteio sorteio_;
  const Perturbacoes perturbacoes_;
  EscritasAtualizador* escritas_;
  Rastro* rastro_;

  Estado estado_ = Estado::Aberta;
  bool impressoraSaiu_ = false;
  std::vector<std::uint8_t> recebidos_;  // arrived at the updater's end
  std::size_t lidos_ = 0;                // of them, taken
  Via paraImpressora_;
  Via paraAtualizador_;
};

}  // namespace zq417::simulacao
