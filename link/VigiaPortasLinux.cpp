#include "VigiaPortasLinux.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>

#include "MapaSerialLinux.h"

namespace zq417 {

namespace {

// What makes or takes away a port: an entry made, removed or renamed in or out. Written to
// (IN_MODIFY) is left out on purpose: every write to a terminal in the folder would wake the
// watcher.
constexpr std::uint32_t EventosVigiados = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                          IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

class VigiaPortasLinux final : public VigiaPortas {
 public:
  VigiaPortasLinux(int inotify, int parar, Aviso aviso, Relogio& relogio)
      : inotify_(inotify), parar_(parar), aviso_(std::move(aviso)), relogio_(relogio) {
    fio_ = std::thread([this] { Corpo(); });
  }
  ~VigiaPortasLinux() override {
    const std::uint64_t um = 1;
    [[maybe_unused]] const ssize_t r = ::write(parar_, &um, sizeof um);
    fio_.join();
    ::close(inotify_);
    ::close(parar_);
  }

 private:
  void Corpo() {
    // Named, so that a look at the process's threads (the benchmark's) finds it.
    ::pthread_setname_np(::pthread_self(), "zq417-portas");
    for (;;) {
      pollfd fds[2] = {{inotify_, POLLIN, 0}, {parar_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
      if (!Drena()) continue;  // the folder's other entries: nothing to tell
      relogio_.Pausa(tempos::AssentamentoPortas);
      if (Parado()) return;
      Drena();  // the rest of the burst belongs to this notice
      aviso_();
    }
  }

  // Reads every event waiting. True when one may concern a port: an entry of a port's name, the
  // folder itself gone, or events lost to a full queue.
  bool Drena() {
    bool importa = false;
    alignas(inotify_event) char buf[4096];
    for (;;) {
      const ssize_t n = ::read(inotify_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return importa;  // EAGAIN: nothing more waiting
      for (const char* p = buf; p < buf + n;) {
        const auto* evento = reinterpret_cast<const inotify_event*>(p);
        if (evento->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
          importa = true;
        else if (evento->len > 0 && MapaSerialLinux::NomeDePorta(evento->name))
          importa = true;
        p += sizeof(inotify_event) + evento->len;
      }
    }
  }

  bool Parado() const {
    pollfd f{parar_, POLLIN, 0};
    return ::poll(&f, 1, 0) > 0;
  }

  const int inotify_;
  const int parar_;  // eventfd: written once, by the destructor
  Aviso aviso_;
  Relogio& relogio_;
  std::thread fio_;
};

}  // namespace

std::unique_ptr<VigiaPortas> VigiaPastaDispositivos(const std::string& pasta,
                                                    VigiaPortas::Aviso aviso, Relogio& relogio,
                                                    std::string* motivo) {
  const auto falha = [&](const std::string& onde, int erro) -> std::unique_ptr<VigiaPortas> {
    if (motivo) *motivo = onde + ": " + std::strerror(erro);
    return nullptr;
  };
  const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify < 0) return falha("inotify", errno);
  if (::inotify_add_watch(inotify, pasta.c_str(), EventosVigiados) < 0) {
    const int erro = errno;
    ::close(inotify);
    return falha(pasta, erro);
  }
  const int parar = ::eventfd(0, EFD_CLOEXEC);
  if (parar < 0) {
    const int erro = errno;
    ::close(inotify);
    return falha("eventfd", erro);
  }
  try {
    return std::make_unique<VigiaPortasLinux>(inotify, parar, std::move(aviso), relogio);
  } catch (const std::system_error& e) {
    ::close(inotify);
    ::close(parar);
    if (motivo) *motivo = e.what();
    return nullptr;
  }
}

std::unique_ptr<VigiaPortas> VigiaPortasDoSistema(VigiaPortas::Aviso aviso, Relogio& relogio,
                                                  std::string* motivo) {
  return VigiaPastaDispositivos(PastaDispositivos(), std::move(aviso), relogio, motivo);
}

}  // namespace zq417
