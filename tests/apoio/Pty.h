// A pseudo-terminal of the test's own: the test plays the printer on the master side, the link
// opens the slave path as its serial port.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zq417::teste {

class Pty {
 public:
  Pty() {
    mestre_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (mestre_ < 0 || ::grantpt(mestre_) != 0 || ::unlockpt(mestre_) != 0)
      throw std::runtime_error("posix_openpt");
    escravo_ = ::ptsname(mestre_);
  }
  ~Pty() { Fecha(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& Caminho() const { return escravo_; }

  // The printer answers. The kernel hands the bytes to the slave side a moment later; the pause
  // lets a whole answer arrive before the link reads, so a loaded machine cannot split it.
  void Escreve(const std::vector<std::uint8_t>& dados) {
    std::size_t feito = 0;
    while (feito < dados.size()) {
      const ssize_t r = ::write(mestre_, dados.data() + feito, dados.size() - feito);
      if (r < 0) throw std::runtime_error("write pty");
      feito += static_cast<std::size_t>(r);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // Everything the link wrote, waiting until `n` bytes have come or `limite` has passed.
  std::vector<std::uint8_t> Le(std::size_t n, std::chrono::milliseconds limite) {
    std::vector<std::uint8_t> lidos;
    const auto prazo = std::chrono::steady_clock::now() + limite;
    while (lidos.size() < n) {
      const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
          prazo - std::chrono::steady_clock::now());
      if (resta.count() <= 0) break;
      pollfd p{mestre_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(resta.count())) <= 0) break;
      std::uint8_t buf[256];
      const ssize_t r = ::read(mestre_, buf, sizeof buf);
      if (r <= 0) break;
      lidos.insert(lidos.end(), buf, buf + r);
    }
    return lidos;
  }

  // The printer is unplugged: the link's next read fails.
  void Fecha() {
    if (mestre_ >= 0) ::close(mestre_);
    mestre_ = -1;
  }

 private:
  int mestre_ = -1;
  std::string escravo_;
};

}  // namespace zq417::teste
