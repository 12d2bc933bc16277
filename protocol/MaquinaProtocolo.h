// What the identification exchange and the transfer have in common as machines: they take an event
// (the run starts, a write or a read has ended, the link failed, the user calls the run off) and
// give back what follows it: steps done at once (purge, pause, report), then the one action the
// driver waits on (write, read) or the run's conclusion. They hold no link, no clock and no thread:
// a driver carries the actions out, the blocking one on the calling thread, an event loop for many
// printers at once, a test from a script.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "Leitura.h"

namespace zq417 {

// The driver's clock: an instant comes with every event, for the bounds that are a duration.
using Instante = std::chrono::steady_clock::time_point;

struct Evento {
  enum class Tipo {
    Inicia,    // the run begins
    Escreveu,  // the asked-for write has ended; `escritaCompleta`: every byte went
    Leu,       // the asked-for read has ended: `lidos` and `area`
    // The network connection is gone: a send failed, a read found that the printer had hung up
    // or that the receive failed, or a send could not go on a connection already found gone.
    // `motivo` in the system's words. Never a read that yielded nothing. A serial read that fails
    // is no such event: the serial link reports it as a read that yielded nothing.
    LinkFalhou,
    Cancela,  // the user calls the run off
  };
  Tipo tipo = Tipo::Inicia;
  Instante agora{};
  bool escritaCompleta = true;
  // The read's result: 0 when it yielded no reply. A serial read gives the bytes received, a
  // network read the length of the whole reply it gathered.
  int lidos = 0;
  // What the machines judge the reply by. Serial: the link's reply area as the read left it: a read
  // replaces only its leading bytes, and after a read that yielded nothing it still holds the
  // earlier replies. Network: the whole reply alone, and nothing when none came.
  std::span<const std::uint8_t> area;
  std::string_view motivo;

  static Evento Inicia(Instante agora) { return De(Tipo::Inicia, agora); }
  static Evento Escreveu(bool completa, Instante agora) {
    Evento e = De(Tipo::Escreveu, agora);
    e.escritaCompleta = completa;
    return e;
  }
  static Evento Leu(int lidos, std::span<const std::uint8_t> area, Instante agora) {
    Evento e = De(Tipo::Leu, agora);
    e.lidos = lidos;
    e.area = area;
    return e;
  }
  static Evento LinkFalhou(std::string_view motivo, Instante agora) {
    Evento e = De(Tipo::LinkFalhou, agora);
    e.motivo = motivo;
    return e;
  }
  static Evento Cancela(Instante agora) { return De(Tipo::Cancela, agora); }

 private:
  static Evento De(Tipo tipo, Instante agora) {
    Evento e;
    e.tipo = tipo;
    e.agora = agora;
    return e;
  }
};

// A report for the front end: where the transfer stands. Reports come in this order.
struct Relato {
  enum class Tipo {
    EntrouEmModoAtualizacao,  // the printer answered the update entry: it waits for an image
    ImpressoraPronta,         // the printer is ready: `numero` blocks will go
    EnviandoBloco,            // block `numero` goes for the first time, or again after a restart
    BlocosEnviados,           // every block went: the end packet is next
  };
  Tipo tipo = Tipo::EntrouEmModoAtualizacao;
  int numero = 0;
};

// A step the driver takes at once, with nothing to wait for from the printer.
struct Passo {
  enum class Tipo {
    Limpa,   // purge the link's queues; its result counts for nothing
    Pausa,   // wait `duracao` before the next step or action
    Relata,  // hand `relato` to the front end
  };
  Tipo tipo = Tipo::Limpa;
  std::chrono::milliseconds duracao{0};
  Relato relato;

  static Passo Limpa() { return {}; }
  static Passo Pausa(std::chrono::milliseconds duracao) {
    Passo p;
    p.tipo = Tipo::Pausa;
    p.duracao = duracao;
    return p;
  }
  static Passo Relata(Relato::Tipo tipo, int numero = 0) {
    Passo p;
    p.tipo = Tipo::Relata;
    p.relato = {tipo, numero};
    return p;
  }
};

// The action that ends a list: the driver carries it out and answers with the event it brings, or
// the run has concluded.
struct Acao {
  enum class Tipo {
    // Write `bytes`, a whole packet, from the start of the transmit area in one send; the driver
    // then answers with Escreveu, or LinkFalhou. With `semVolta` the packet tells the printer to
    // expect an image: a driver that holds a cancel request writes nothing and answers with
    // Cancela instead.
    Escreve,
    // Read one reply, the one `leitura` expects; the driver then answers with Leu, or LinkFalhou.
    Le,
    // The run has concluded: the machine holds its outcome, and takes no more events.
    Conclusao,
  };
  Tipo tipo = Tipo::Conclusao;
  std::span<const std::uint8_t> bytes;  // Escreve: valid until the machine takes its next event
  bool semVolta = false;
  Leitura leitura;  // Le

  static Acao Escreve(std::span<const std::uint8_t> bytes) {
    Acao a;
    a.tipo = Tipo::Escreve;
    a.bytes = bytes;
    return a;
  }
  static Acao EscreveSemVolta(std::span<const std::uint8_t> bytes) {
    Acao a = Escreve(bytes);
    a.semVolta = true;
    return a;
  }
  static Acao Le(const Leitura& leitura) {
    Acao a;
    a.tipo = Tipo::Le;
    a.leitura = leitura;
    return a;
  }
  static Acao Conclusao() { return {}; }
};

// What follows one event: steps taken at once, in order, then the one action that waits (or
// concludes the run), always last. Empty when the machine has nothing to do: it has concluded, or
// does not heed the event. Built only whole, so a list can never end with a step or hold two
// actions; no step of either machine needs more than a few.
class Acoes {
 public:
  Acoes() = default;
  Acoes(const Acao& acao) : acao_(acao) {}  // NOLINT: a lone action is a whole list
  Acoes(std::initializer_list<Passo> passos, const Acao& acao) : acao_(acao) {
    for (const Passo& p : passos) Poe(p);
  }
  // `passos`, then the list `depois`, which must not be empty: steps with nothing after them
  // would leave the driver with nothing to wait on.
  Acoes(std::initializer_list<Passo> passos, const Acoes& depois) : acao_(depois.acao_) {
    if (depois.Vazia()) throw std::logic_error("protocol steps with no action after them");
    for (const Passo& p : passos) Poe(p);
    for (const Passo& p : depois.Passos()) Poe(p);
  }

  bool Vazia() const { return !acao_.has_value(); }
  std::span<const Passo> Passos() const { return std::span(passos_).first(quantos_); }
  // The action that ends the list.
  const Acao& Final() const {
    if (!acao_) throw std::logic_error("protocol machine gave no action to wait on");
    return *acao_;
  }

 private:
  void Poe(const Passo& passo) {
    if (quantos_ == passos_.size()) throw std::logic_error("too many protocol steps in one list");
    passos_[quantos_++] = passo;
  }

  std::array<Passo, 5> passos_{};
  std::size_t quantos_ = 0;
  std::optional<Acao> acao_;
};

class MaquinaProtocolo {
 public:
  virtual ~MaquinaProtocolo() = default;
  // Takes the next event and gives the actions that follow it. The first event is Inicia (or
  // Cancela, for a run called off before it began). A Cancela the run can no longer heed gives
  // nothing: the driver goes on waiting for what it was waiting for. Any other event the machine's
  // stage does not wait for (a read where a write was asked for, anything after its Conclusao) is
  // a driver's fault: it throws std::logic_error, naming the machine, its stage and the event.
  virtual Acoes Trata(const Evento& evento) = 0;
  virtual bool Concluiu() const = 0;
};

// The event's name, for the error of an event a machine does not wait for.
const char* NomeDoEvento(Evento::Tipo tipo);
// That error: "MaquinaTransferencia: evento Leu na etapa Cabecalho".
[[noreturn]] void RecusaEvento(const char* maquina, const char* etapa, Evento::Tipo tipo);

}  // namespace zq417
