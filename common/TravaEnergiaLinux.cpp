// The lock on Linux: an inhibitor lock of logind (org.freedesktop.login1.Manager.Inhibit), taken
// through the system bus with sd-bus. logind holds off sleep, shutdown and the lid switch for as
// long as the descriptor it hands back stays open: closing it lets them go, and so does the
// process's end, whatever way it ends.
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "TravaEnergia.h"

namespace zq417 {

namespace {

// What is held off, by whom and why, as the desktop lists it when the user shuts down.
constexpr const char* OQueTrava = "shutdown:sleep:handle-lid-switch";
constexpr const char* QuemTrava = "ZQ417";
constexpr const char* PorQueTrava = "Atualização de firmware em andamento";
// "block": held off until released, not merely delayed.
constexpr const char* ModoTrava = "block";
// A bus that does not answer must not hold the transfer long: the printer has not been told of
// an update yet when the lock is asked for.
constexpr std::uint64_t LimiteChamadaMicrossegundos = 2'000'000;

std::string TextoDoErro(const char* onde, int erro, const sd_bus_error* detalhe) {
  std::string texto = onde;
  texto += ": ";
  texto += detalhe && detalhe->message ? detalhe->message : std::strerror(-erro);
  return texto;
}

class TravaLogind final : public TravaEnergia {
 public:
  ~TravaLogind() override { Solta(); }

  bool Toma(std::string* motivo) override {
    std::lock_guard trava(mutex_);
    if (descritor_ >= 0) return true;
    sd_bus* barramento = nullptr;
    // The system bus, or the one DBUS_SYSTEM_BUS_ADDRESS names.
    int r = sd_bus_open_system(&barramento);
    if (r < 0) {
      if (motivo) *motivo = TextoDoErro("barramento do sistema", r, nullptr);
      return false;
    }
    sd_bus_error erro = SD_BUS_ERROR_NULL;
    sd_bus_message* resposta = nullptr;
    sd_bus_message* pedido = nullptr;
    r = sd_bus_message_new_method_call(barramento, &pedido, "org.freedesktop.login1",
                                       "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                       "Inhibit");
    if (r >= 0)
      r = sd_bus_message_append(pedido, "ssss", OQueTrava, QuemTrava, PorQueTrava, ModoTrava);
    if (r >= 0) r = sd_bus_call(barramento, pedido, LimiteChamadaMicrossegundos, &erro, &resposta);
    int recebido = -1;
    if (r >= 0) r = sd_bus_message_read(resposta, "h", &recebido);
    // The descriptor belongs to the reply: a copy of it outlives the reply and the bus.
    if (r >= 0) {
      descritor_ = ::fcntl(recebido, F_DUPFD_CLOEXEC, 3);
      if (descritor_ < 0) r = -errno;
    }
    if (r < 0 && motivo) *motivo = TextoDoErro("logind", r, &erro);
    sd_bus_error_free(&erro);
    sd_bus_message_unref(resposta);
    sd_bus_message_unref(pedido);
    sd_bus_flush_close_unref(barramento);
    return r >= 0;
  }

  void Solta() override {
    std::lock_guard trava(mutex_);
    if (descritor_ < 0) return;
    ::close(descritor_);
    descritor_ = -1;
  }

 private:
  std::mutex mutex_;
  int descritor_ = -1;
};

}  // namespace

std::unique_ptr<TravaEnergia> TravaEnergiaDoSistema() {
  return std::make_unique<TravaLogind>();
}

}  // namespace zq417
