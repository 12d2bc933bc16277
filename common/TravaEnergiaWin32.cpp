// The lock on Windows: the execution state that keeps the system from sleeping
// (SetThreadExecutionState with ES_CONTINUOUS | ES_SYSTEM_REQUIRED), set while a printer waits for
// its image and cleared after. The state belongs to the thread that sets it and lasts until that
// thread clears it or ends, so one thread of the lock's own sets it, holds it and clears it,
// whichever threads take and release the lock. Shutdown is refused elsewhere: by the window's
// answer to the end of the session, and by the command line's console handler.
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "TravaEnergia.h"

namespace zq417 {

namespace {

class TravaExecucao final : public TravaEnergia {
 public:
  ~TravaExecucao() override { Solta(); }

  bool Toma(std::string* motivo) override {
    std::unique_lock trava(mutex_);
    if (fio_.joinable()) return true;
    estado_ = Estado::Pedida;
    try {
      fio_ = std::thread([this] { Segura(); });
    } catch (const std::system_error& e) {
      if (motivo) *motivo = e.what();
      return false;
    }
    // Held before the printer hears anything of an update.
    mudou_.wait(trava, [this] { return estado_ != Estado::Pedida; });
    if (estado_ == Estado::Segura) return true;
    if (motivo) *motivo = "SetThreadExecutionState recusado";
    trava.unlock();
    Solta();
    return false;
  }

  void Solta() override {
    std::thread fio;
    {
      std::lock_guard trava(mutex_);
      if (!fio_.joinable()) return;
      estado_ = Estado::Solta;
      mudou_.notify_all();
      fio = std::move(fio_);
    }
    fio.join();
  }

 private:
  enum class Estado { Pedida, Segura, Recusada, Solta };

  // On the lock's own thread, from Toma to Solta.
  void Segura() {
    const bool segura = ::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
    std::unique_lock trava(mutex_);
    if (estado_ == Estado::Pedida) estado_ = segura ? Estado::Segura : Estado::Recusada;
    mudou_.notify_all();
    mudou_.wait(trava, [this] { return estado_ == Estado::Solta; });
    trava.unlock();
    if (segura) ::SetThreadExecutionState(ES_CONTINUOUS);
  }

  std::mutex mutex_;
  std::condition_variable mudou_;
  Estado estado_ = Estado::Solta;
  std::thread fio_;
};

}  // namespace

std::unique_ptr<TravaEnergia> TravaEnergiaDoSistema() {
  return std::make_unique<TravaExecucao>();
}

}  // namespace zq417
