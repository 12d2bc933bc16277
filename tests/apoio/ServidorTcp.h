// A loopback TCP listener of the test's own: the test plays the printer on the accepted socket.
// The same on Linux and under Windows; only the few socket calls differ.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace zq417::teste {

#ifdef _WIN32
using SoqueteTeste = SOCKET;
inline const SoqueteTeste SemSoqueteTeste = INVALID_SOCKET;
inline void FechaSoqueteTeste(SoqueteTeste s) {
  ::closesocket(s);
}
// Waits up to `ms` for something to read: positive when there is, 0 when the time passed, negative
// on failure. A far side that closed also counts as ready, and the read that follows then returns
// 0.
inline int SondaTeste(SoqueteTeste s, int ms) {
  WSAPOLLFD p{s, POLLRDNORM, 0};
  return ::WSAPoll(&p, 1, ms);
}
// Winsock refuses socket calls until WSAStartup has run, so the constructor calls this before it
// creates the listener.
inline void IniciaRedeTeste() {
  WSADATA dados;
  ::WSAStartup(MAKEWORD(2, 2), &dados);
}
#else
using SoqueteTeste = int;
inline constexpr SoqueteTeste SemSoqueteTeste = -1;
inline void FechaSoqueteTeste(SoqueteTeste s) {
  ::close(s);
}
inline int SondaTeste(SoqueteTeste s, int ms) {
  pollfd p{s, POLLIN, 0};
  return ::poll(&p, 1, ms);
}
inline void IniciaRedeTeste() {}
#endif

class ServidorTcp {
 public:
  ServidorTcp() {
    IniciaRedeTeste();
    escuta_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one and tests running side by side don't
    // collide; getsockname then writes the chosen port back into `a`.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tam = sizeof a;
    if (escuta_ == SemSoqueteTeste ||
        ::bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(escuta_, 4) != 0 ||
        ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &tam) != 0)
      throw std::runtime_error("listen");
    porta_ = ntohs(a.sin_port);
  }
  ~ServidorTcp() {
    FechaCliente();
    FechaSoqueteTeste(escuta_);
  }
  ServidorTcp(const ServidorTcp&) = delete;
  ServidorTcp& operator=(const ServidorTcp&) = delete;

  int Porta() const { return porta_; }

  // Blocks until a client connects. The listen queue lets the link connect before the test gets
  // here.
  void Aceita() { cliente_ = ::accept(escuta_, nullptr, nullptr); }

  // A single send must take every byte: a partial one throws just as a failed one does.
  void Envia(const std::vector<std::uint8_t>& dados) {
    if (::send(cliente_, reinterpret_cast<const char*>(dados.data()),
               static_cast<int>(dados.size()), 0) != static_cast<int>(dados.size()))
      throw std::runtime_error("send");
  }

  // `limite` bounds each wait for more bytes, not the whole call. Fewer than `n` come back on a
  // timeout or a hang-up, and more can: with `n` 3 and 10 bytes waiting, one recv returns all 10.
  std::vector<std::uint8_t> Recebe(std::size_t n, std::chrono::milliseconds limite) {
    std::vector<std::uint8_t> lidos;
    while (lidos.size() < n) {
      if (SondaTeste(cliente_, static_cast<int>(limite.count())) <= 0) break;
      char buf[2048];
      const int r = static_cast<int>(::recv(cliente_, buf, sizeof buf, 0));
      if (r <= 0) break;
      lidos.insert(lidos.end(), buf, buf + r);
    }
    return lidos;
  }

  // The printer hangs up in order (FIN).
  void FechaCliente() {
    if (cliente_ != SemSoqueteTeste) FechaSoqueteTeste(cliente_);
    // Forgetting the socket makes a second call harmless, as when the destructor runs after
    // Reinicia.
    cliente_ = SemSoqueteTeste;
  }
  // The connection breaks (RST).
  void Reinicia() {
    // Lingering for zero seconds makes the close drop unsent data and send RST instead of FIN, so
    // it must be set before FechaCliente.
    linger l{};
    l.l_onoff = 1;
    l.l_linger = 0;
    ::setsockopt(cliente_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
    FechaCliente();
  }

 private:
  SoqueteTeste escuta_ = SemSoqueteTeste;
  SoqueteTeste cliente_ = SemSoqueteTeste;
  int porta_ = 0;
};

}  // namespace zq417::teste
