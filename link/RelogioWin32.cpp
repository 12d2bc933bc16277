#include <windows.h>

#include <timeapi.h>

#include "Relogio.h"

namespace zq417 {

namespace {

// Windows wakes sleepers on its timer tick, 15.6 ms unless a program asks for finer: a block's
// 50 ms pause could last 62 ms, once per block. The process asks for 1 ms for as long as it runs.
struct TimerFino {
  TimerFino() { ::timeBeginPeriod(1); }
  ~TimerFino() { ::timeEndPeriod(1); }
};
const TimerFino timerFino;

class RelogioSistema final : public Relogio {
 public:
  // Sleep itself: the C++ library's sleep rounds each wait up by a further millisecond.
  void Pausa(std::chrono::milliseconds duracao) override {
    ::Sleep(static_cast<DWORD>(duracao.count()));
  }
  Instante Agora() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

Relogio& RelogioReal() {
  static RelogioSistema relogio;
  return relogio;
}

}  // namespace zq417
