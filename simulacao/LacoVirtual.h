// Virtual time for the tests of the protocol's decisions: one clock that stands still while the
// code under test runs and jumps to the next thing due when nothing is left to run. Whatever waits
// for a time (a timer of the event-loop driver, an emulated printer's next answer, bytes in flight
// on a simulated link) holds one Prazo in the loop; the loop runs them in order of their time, and
// of their marking for equal times, so one run is the same every time. Nothing here sleeps or asks
// the system for the time.
//
// Both drivers run on it. The blocking one through RelogioVirtual: a pause moves the clock on, and
// a read that waits moves it to the bound or to the bytes that end the wait, whichever comes first.
// The event loop through Roda: the handlers ready run on the loop's io_context (which holds no
// socket and no system timer, so running it makes no system call), then the clock moves to the
// earliest Prazo, and so on until the run is over.
#pragma once

#include <asio/io_context.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/Relogio.h"

namespace zq417::simulacao {

using Instante = std::chrono::steady_clock::time_point;

class LacoVirtual;

// One thing waiting for a time in a LacoVirtual: at most one time at once, marked again as often as
// its owner likes. When the time comes, the loop unmarks it and calls `aoVencer` with the clock at
// that time. It must not outlive its loop; it unmarks itself when destroyed.
class Prazo {
 public:
  Prazo(LacoVirtual& laco, std::function<void()> aoVencer);
  ~Prazo();
  Prazo(const Prazo&) = delete;
  Prazo& operator=(const Prazo&) = delete;

  // Due at `quando` (the present if it is earlier), in place of any earlier marking.
  void Marca(Instante quando);
  void Desmarca();
  bool Marcado() const { return posicao_ != Nenhuma; }
  Instante Quando() const { return quando_; }
  LacoVirtual& Laco() const { return laco_; }

 private:
  friend class LacoVirtual;
  static constexpr std::size_t Nenhuma = static_cast<std::size_t>(-1);

  LacoVirtual& laco_;
  std::function<void()> aoVencer_;
  Instante quando_{};
  std::size_t posicao_ = Nenhuma;  // in the loop's heap
};

class LacoVirtual {
 public:
  // The clock starts at an instant of its own, far from zero, so that a time taken for a duration
  // is caught.
  LacoVirtual();
  LacoVirtual(const LacoVirtual&) = delete;
  LacoVirtual& operator=(const LacoVirtual&) = delete;

  Instante Agora() const { return agora_; }
  // Milliseconds since the loop began, for an emulated printer and for a trace.
  double Ms() const { return MsDe(agora_); }
  double MsDe(Instante instante) const;
  Instante InstanteDe(double ms) const;

  // The earliest time anything waits for; none when nothing does.
  std::optional<Instante> ProximoPrazo() const;
  // Runs, in order, everything due up to `ate`, the clock at each one's time; then the clock is at
  // `ate` (or stays where it is, when that is later).
  void AvancaAte(Instante ate);
  // Runs the earliest of what waits, the clock moved to its time. False when nothing waits.
  bool AvancaUm();

  // Where the event-loop driver's handlers run.
  asio::io_context& Contexto() { return contexto_; }
  // The event loop in virtual time: runs the handlers that are ready, then the earliest Prazo, and
  // again, until `terminou` says so (checked whenever no handler is ready) or nothing is left to
  // run. False when it stopped with nothing left to run and `terminou` still false: a run that
  // waits for nothing that can come.
  bool Roda(const std::function<bool()>& terminou);
  // How long Roda has spent running handlers: the event-loop driver's own work and the machines'
  // (the socket calls they make included, which stand for the system's). Measured on the steady
  // clock, which asks no system call; the emulated printers and the wire are not in it.
  std::chrono::nanoseconds TempoNosManipuladores() const { return tempoNosManipuladores_; }

 private:
  friend class Prazo;
  void Poe(Prazo& prazo);
  void Tira(Prazo& prazo);
  bool Antes(std::size_t a, std::size_t b) const;
  void Troca(std::size_t a, std::size_t b);
  void Sobe(std::size_t i);
  void Desce(std::size_t i);

  // One Prazo in the heap, with what orders it: its time as a count, and among those due at the
  // same time, the earlier marked first. Kept beside the pointer, so ordering never follows it.
  struct Entrada {
    std::int64_t tique;
    std::uint64_t ordem;
    Prazo* prazo;
  };

  const Instante inicio_;
  Instante agora_;
  std::uint64_t marcacoes_ = 0;
  std::vector<Entrada> heap_;  // the earliest first
  asio::io_context contexto_{1};
  std::chrono::nanoseconds tempoNosManipuladores_{0};
  // Runs the handlers that are ready; how many.
  std::size_t RodaProntos();
};

// The clock seam of the blocking driver on a LacoVirtual: a pause moves the clock on by its length,
// running on the way whatever falls due.
class RelogioVirtual final : public Relogio {
 public:
  explicit RelogioVirtual(LacoVirtual& laco) : laco_(laco) {}
  void Pausa(std::chrono::milliseconds duracao) override {
    laco_.AvancaAte(laco_.Agora() + duracao);
  }
  Instante Agora() const override { return laco_.Agora(); }

 private:
  LacoVirtual& laco_;
};

// Waits on `laco` until `pronto` holds or `limite` has come, running what falls due on the way: the
// clock ends at the time `pronto` first held, or at `limite`. True when `pronto` held. What a
// blocking read in virtual time does.
bool EsperaAte(LacoVirtual& laco, Instante limite, const std::function<bool()>& pronto);

}  // namespace zq417::simulacao
