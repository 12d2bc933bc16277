/*
 * Implements the real clock as one object without state, built on the first RelogioReal call and
 * shared by its callers.
 */
#include "Relogio.h"

#include "Sistema.h"

namespace zq417 {

namespace {

class RelogioSistema final : public Relogio {
 public:
  void Pausa(std::chrono::milliseconds duracao) override { Dorme(duracao); }
  Instante Agora() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

Relogio& RelogioReal() {
  static RelogioSistema relogio;
  return relogio;
}

}  // namespace zq417
