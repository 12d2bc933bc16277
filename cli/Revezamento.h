// Taking turns on an event loop: a stage (an identification, an update) is started for each
// printer of a queue in order, at most a given number at once; each printer frees its place when
// its stage is over, and the next one's stage starts from the loop, never from inside the one that
// just ended, so ten thousand stages that end at once (a missing image) take no more stack than
// one.
#pragma once

#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <cstddef>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace zq417::cli {

class Revezamento {
 public:
  // `roda`: runs the loop on the calling thread until it has nothing more to do; the loop's own
  // run when empty (a loop in virtual time has its own, which moves its clock).
  explicit Revezamento(asio::io_context& contexto, std::function<void()> roda = {})
      : contexto_(contexto), roda_(std::move(roda)) {}

  // Starts `etapa` for each of `fila` in order, at most `simultaneas` (at least 1) at once, and
  // runs the loop on the calling thread until each one has called Libera and the loop has nothing
  // more to do.
  void Roda(const std::vector<std::size_t>& fila, std::size_t simultaneas,
            std::function<void(std::size_t)> etapa) {
    fila_.assign(fila.begin(), fila.end());
    simultaneas_ = simultaneas > 0 ? simultaneas : 1;
    etapa_ = std::move(etapa);
    Comeca();
    if (roda_) return roda_();
    contexto_.restart();
    contexto_.run();
  }

  // One printer's stage is over: its place goes to the next, whose stage starts from the loop.
  void Libera() {
    --emCurso_;
    asio::post(contexto_, [this] { Comeca(); });
  }

  std::size_t EmCurso() const { return emCurso_; }
  // Every stage has started and freed its place.
  bool Concluido() const { return emCurso_ == 0 && fila_.empty(); }

 private:
  void Comeca() {
    while (emCurso_ < simultaneas_ && !fila_.empty()) {
      const std::size_t i = fila_.front();
      fila_.pop_front();
      ++emCurso_;
      etapa_(i);
    }
  }

  asio::io_context& contexto_;
  std::function<void()> roda_;
  std::deque<std::size_t> fila_;
  std::size_t simultaneas_ = 1;
  std::function<void(std::size_t)> etapa_;
  std::size_t emCurso_ = 0;
};

}  // namespace zq417::cli
