// What the identification exchange and the transfer have in common as machines: they take an event
// (the run starts, a write or a read has ended, the link failed, the user calls the run off) and
// give back the next actions (write, purge, pause, read, report, finish), in the order the printer
// must see them. They hold no link, no clock and no thread: a driver carries the actions out, the
// blocking one on the calling thread, an event loop for many printers at once, a test from a
// script.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace zq417 {

// The driver's clock: an instant comes with every event, for the bounds that are a duration.
using Instante = std::chrono::steady_clock::time_point;

struct Evento {
  enum class Tipo {
    Inicia,    // the run begins
    Escreveu,  // the asked-for write has ended; `escritaCompleta`: every byte went
    Leu,       // the asked-for read has ended: `lidos` and `area`
    // A network send failed with a socket error: the connection is gone; `motivo` in the
    // system's words. A read that fails is no such event: the link reports it as a read that
    // yielded nothing.
    LinkFalhou,
    Cancela,  // the user calls the run off
  };
  Tipo tipo = Tipo::Inicia;
  Instante agora{};
  bool escritaCompleta = true;
  // The link's result for the read: 0 when it yielded no reply. A serial read gives the bytes
  // received, a network read 1.
  int lidos = 0;
  // The link's reply area as the read left it: a read replaces only its leading bytes, and after a
  // read that yielded nothing it still holds the earlier replies. The machines judge a reply by
  // these leading bytes, whatever `lidos` says.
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

struct Acao {
  enum class Tipo {
    // Write `bytes`, a whole packet, from the start of the transmit area in one send; the driver
    // then answers with Escreveu, or LinkFalhou. With `semVolta` the packet tells the printer to
    // expect an image: a driver that holds a cancel request writes nothing and answers with
    // Cancela instead.
    Escreve,
    Limpa,  // purge the link's queues; its result counts for nothing
    Pausa,  // wait `duracao` before the next action
    // Read one reply into the reply area; the driver then answers with Leu.
    Le,
    // Reports for the front end, in the order they come.
    EntrouEmModoAtualizacao,  // the printer answered the update entry: it waits for an image
    ImpressoraPronta,         // the printer is ready: `numero` blocks will go
    EnviandoBloco,            // block `numero` goes for the first time, or again after a restart
    BlocosEnviados,           // every block went: the end packet is next
    Fim,                      // the run has ended: the machine holds its outcome
  };
  Tipo tipo = Tipo::Fim;
  std::span<const std::uint8_t> bytes;  // Escreve: valid until the machine takes its next event
  bool semVolta = false;
  std::chrono::milliseconds duracao{0};
  int numero = 0;

  static Acao Escreve(std::span<const std::uint8_t> bytes) {
    Acao a = De(Tipo::Escreve);
    a.bytes = bytes;
    return a;
  }
  static Acao EscreveSemVolta(std::span<const std::uint8_t> bytes) {
    Acao a = Escreve(bytes);
    a.semVolta = true;
    return a;
  }
  static Acao Limpa() { return De(Tipo::Limpa); }
  static Acao Pausa(std::chrono::milliseconds duracao) {
    Acao a = De(Tipo::Pausa);
    a.duracao = duracao;
    return a;
  }
  static Acao Le() { return De(Tipo::Le); }
  static Acao Relata(Tipo relato, int numero = 0) {
    Acao a = De(relato);
    a.numero = numero;
    return a;
  }
  static Acao Fim() { return De(Tipo::Fim); }

 private:
  static Acao De(Tipo tipo) {
    Acao a;
    a.tipo = tipo;
    return a;
  }
};

// The actions that follow one event, to be carried out in order. The last one waits for the next
// event (Escreve, Le) or ends the run (Fim); no step of either machine needs more than a few.
class Acoes {
 public:
  Acoes() = default;
  Acoes(std::initializer_list<Acao> acoes) {
    for (const Acao& a : acoes) Poe(a);
  }
  void Poe(const Acao& acao) { acoes_.at(quantas_++) = acao; }
  Acoes& operator+=(const Acoes& outras) {
    for (const Acao& a : outras) Poe(a);
    return *this;
  }

  const Acao* begin() const { return acoes_.data(); }
  const Acao* end() const { return acoes_.data() + quantas_; }
  std::size_t size() const { return quantas_; }
  bool empty() const { return quantas_ == 0; }
  const Acao& back() const { return acoes_[quantas_ - 1]; }

 private:
  std::array<Acao, 6> acoes_{};
  std::size_t quantas_ = 0;
};

class MaquinaProtocolo {
 public:
  virtual ~MaquinaProtocolo() = default;
  // Takes the next event and gives the actions that follow it. The first event is Inicia (or
  // Cancela, for a run called off before it began). After Fim the machine takes no more events
  // and answers any with nothing. A Cancela the run can no longer heed also gives nothing: the
  // driver goes on waiting for what it was waiting for.
  virtual Acoes Trata(const Evento& evento) = 0;
  virtual bool Terminou() const = 0;
};

}  // namespace zq417
