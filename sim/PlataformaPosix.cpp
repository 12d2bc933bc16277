#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "Plataforma.h"

namespace zq417::sim {

bool Sonda(std::vector<Sondado>& fds, int ms, std::string* erro) {
  if (::poll(fds.data(), fds.size(), ms) >= 0 || errno == EINTR) return true;
  *erro = std::string("poll: ") + std::strerror(errno);
  return false;
}

Soquete CriaEscuta(int porta, int* escolhida, std::string* erro) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *erro = std::string("socket: ") + std::strerror(errno);
    return SemSoquete;
  }
  const int um = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from another machine
  endereco.sin_port = htons(static_cast<std::uint16_t>(porta));
  socklen_t tam = sizeof endereco;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco) != 0 ||
      ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&endereco), &tam) != 0) {
    *erro = "127.0.0.1:" + std::to_string(porta) + ": " + std::strerror(errno);
    ::close(fd);
    return SemSoquete;
  }
  *escolhida = ntohs(endereco.sin_port);
  return fd;
}

Soquete Aceita(Soquete escuta) {
  const int fd = ::accept4(escuta, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return SemSoquete;  // the peer gave up before we got to it, or no descriptor now
  const int um = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
  return fd;
}

long Recebe(Soquete s, std::uint8_t* destino, std::size_t n) {
  for (;;) {
    const ssize_t r = ::recv(s, destino, n, 0);
    if (r >= 0) return static_cast<long>(r);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? NadaAgora : Falhou;
  }
}

long EnviaSoquete(Soquete s, const std::uint8_t* dados, std::size_t n) {
  for (;;) {
    const ssize_t r = ::send(s, dados, n, MSG_NOSIGNAL);
    if (r > 0) return static_cast<long>(r);
    if (r < 0 && errno == EINTR) continue;
    return r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? NadaAgora : Falhou;
  }
}

void FechaSoquete(Soquete s) {
  ::close(s);
}

struct AvisoParada::Estado {
  int fd = -1;
};

AvisoParada::AvisoParada() : estado_(std::make_unique<Estado>()) {
  // A peer that vanishes mid-write must cost a write error, not the process.
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGTERM);
  sigaddset(&sinais, SIGINT);
  sigprocmask(SIG_BLOCK, &sinais, nullptr);
  estado_->fd = ::signalfd(-1, &sinais, SFD_NONBLOCK | SFD_CLOEXEC);
}

AvisoParada::~AvisoParada() {
  if (estado_->fd >= 0) ::close(estado_->fd);
}

Sondado AvisoParada::Vigia() const {
  return {estado_->fd, POLLIN, 0};
}

}  // namespace zq417::sim
