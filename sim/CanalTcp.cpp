// A network printer: a listening socket on the loopback address and at most one peer at a time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Canal.h"

namespace zq417::sim {

namespace {

constexpr std::size_t LimiteSaidaTcp = 16 * 1024 * 1024;

class CanalTcp final : public Canal {
 public:
  CanalTcp(int escuta, std::unique_ptr<Impressora> impressora, Anfitriao& anfitriao)
      : Canal(std::move(impressora), anfitriao), escuta_(escuta) {}
  ~CanalTcp() override {
    if (par_ >= 0) ::close(par_);
    ::close(escuta_);
  }

  void Observa(std::vector<pollfd>& fds) const override {
    // While a peer is served, later ones wait in the listen backlog.
    if (par_ < 0)
      fds.push_back({escuta_, POLLIN, 0});
    else
      fds.push_back({par_, static_cast<short>(POLLIN | (saida_.Vazia() ? 0 : POLLOUT)), 0});
  }

  void Trata(std::span<const pollfd> fds, double agora) override {
    const short revents = fds[0].revents;
    if (!revents) return;
    if (par_ < 0) {
      Aceita();
      return;
    }
    if (revents & POLLOUT) {
      if (!saida_.Escreve(par_, true)) return Fecha(agora);
    }
    if (revents & (POLLIN | POLLHUP | POLLERR)) Le(agora);
  }

 protected:
  void Envia(std::span<const std::uint8_t> bytes) override {
    if (par_ < 0) return;
    saida_.Acrescenta(bytes, LimiteSaidaTcp);
    // A failed write shows again as a hang-up at the next poll.
    saida_.Escreve(par_, true);
  }
  void Derruba(double agora) override { Fecha(agora); }
  void Reinicia(double agora) override { Fecha(agora); }
  bool Escoado(double) override { return par_ < 0 || saida_.Vazia(); }

 private:
  void Aceita() {
    const int fd = ::accept4(escuta_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // the peer gave up before we got to it, or out of descriptors for now
    const int um = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
    par_ = fd;
  }

  void Le(double agora) {
    std::uint8_t buf[16384];
    // Bounded, so one busy peer does not starve the other printers.
    for (int rodada = 0; rodada < 8 && par_ >= 0; ++rodada) {
      const ssize_t r = ::recv(par_, buf, sizeof buf, 0);
      if (r > 0) {
        impressora_->Recebe(std::span<const std::uint8_t>(buf, static_cast<std::size_t>(r)), agora);
        // Answers due at once go out before more is read, in the order a printer would give them.
        Avanca(agora);
        continue;
      }
      if (r < 0 && (errno == EINTR)) continue;
      if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      return Fecha(agora);  // closed by the peer, or reset
    }
  }

  void Fecha(double agora) {
    if (par_ < 0) return;
    ::close(par_);
    par_ = -1;
    saida_.Limpa();
    impressora_->Desconecta(agora);
  }

  int escuta_;
  int par_ = -1;
  Saida saida_;
};

}  // namespace

std::unique_ptr<Canal> CriaCanalTcp(int porta, std::unique_ptr<Impressora> impressora,
                                    Anfitriao& anfitriao, int* portaEscolhida, std::string* erro) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *erro = std::string("socket: ") + std::strerror(errno);
    return nullptr;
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
    return nullptr;
  }
  *portaEscolhida = ntohs(endereco.sin_port);
  return std::make_unique<CanalTcp>(fd, std::move(impressora), anfitriao);
}

}  // namespace zq417::sim
