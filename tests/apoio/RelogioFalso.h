// A clock that records every pause and returns at once. The window's controller reads it on its
// own thread while an identification or a transfer pauses on theirs, as the real clock allows.
#pragma once

#include <mutex>
#include <vector>

#include "common/Relogio.h"

namespace zq417::teste {

class RelogioFalso final : public Relogio {
 public:
  void Pausa(std::chrono::milliseconds duracao) override {
    std::lock_guard trava(mutex_);
    pausas.push_back(duracao.count());
    agora_ += duracao;
  }
  Instante Agora() const override {
    std::lock_guard trava(mutex_);
    return agora_;
  }

  std::vector<long> pausas;  // in milliseconds, in order; read once the threads that pause are done

 private:
  mutable std::mutex mutex_;
  Instante agora_{};
};

}  // namespace zq417::teste
