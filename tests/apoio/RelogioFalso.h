// A clock that records every pause and returns at once.
#pragma once

#include <vector>

#include "common/Relogio.h"

namespace zq417::teste {

class RelogioFalso final : public Relogio {
 public:
  void Pausa(std::chrono::milliseconds duracao) override {
    pausas.push_back(duracao.count());
    agora_ += duracao;
  }
  Instante Agora() const override { return agora_; }

  std::vector<long> pausas;  // in milliseconds, in order

 private:
  Instante agora_{};
};

}  // namespace zq417::teste
