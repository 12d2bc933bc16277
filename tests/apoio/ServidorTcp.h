// A loopback TCP listener of the test's own: the test plays the printer on the accepted socket.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace zq417::teste {

class ServidorTcp {
 public:
  ServidorTcp() {
    escuta_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tam = sizeof a;
    if (escuta_ < 0 || ::bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(escuta_, 4) != 0 ||
        ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &tam) != 0)
      throw std::runtime_error("listen");
    porta_ = ntohs(a.sin_port);
  }
  ~ServidorTcp() {
    FechaCliente();
    ::close(escuta_);
  }
  ServidorTcp(const ServidorTcp&) = delete;
  ServidorTcp& operator=(const ServidorTcp&) = delete;

  int Porta() const { return porta_; }

  void Aceita() { cliente_ = ::accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC); }

  void Envia(const std::vector<std::uint8_t>& dados) {
    if (::send(cliente_, dados.data(), dados.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(dados.size()))
      throw std::runtime_error("send");
  }

  std::vector<std::uint8_t> Recebe(std::size_t n, std::chrono::milliseconds limite) {
    std::vector<std::uint8_t> lidos;
    while (lidos.size() < n) {
      pollfd p{cliente_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(limite.count())) <= 0) break;
      std::uint8_t buf[2048];
      const ssize_t r = ::recv(cliente_, buf, sizeof buf, 0);
      if (r <= 0) break;
      lidos.insert(lidos.end(), buf, buf + r);
    }
    return lidos;
  }

  // The printer hangs up in order (FIN).
  void FechaCliente() {
    if (cliente_ >= 0) ::close(cliente_);
    cliente_ = -1;
  }
  // The connection breaks (RST).
  void Reinicia() {
    linger l{1, 0};
    ::setsockopt(cliente_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    FechaCliente();
  }

 private:
  int escuta_ = -1;
  int cliente_ = -1;
  int porta_ = 0;
};

}  // namespace zq417::teste
