// The clock seam: every protocol pause goes through here, so tests can replace real sleeps with a
// clock that records each pause and returns at once.
#pragma once

#include <chrono>

namespace zq417 {

class Relogio {
 public:
  using Instante = std::chrono::steady_clock::time_point;

  virtual ~Relogio() = default;
  // Blocks the calling thread for the given time (a fake clock only records it).
  virtual void Pausa(std::chrono::milliseconds duracao) = 0;
  virtual Instante Agora() const = 0;
};

// The process's real clock: sleeps for real and reads the steady clock. Safe from any thread.
Relogio& RelogioReal();

}  // namespace zq417
