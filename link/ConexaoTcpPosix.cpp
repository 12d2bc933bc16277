// Blocking TCP client connection to a printer (POSIX sockets).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "ConexaoRede.h"
#include "EnderecoIpv4.h"
#include "common/Citacao.h"

namespace zq417 {

std::string MotivoFalhaConexao(int codigo) {
  switch (codigo) {
    case ECONNREFUSED:
      return "conexão recusada: nada escuta nessa porta";
    case ETIMEDOUT:
      return "tempo de conexão esgotado";
    case EHOSTUNREACH:
      return "endereço inalcançável";
    case ENETUNREACH:
      return "rede inalcançável";
    default:
      return std::strerror(codigo);
  }
}

ErroSocket ErroDeSocket(int codigo, const char* api) {
  // The wording technicians already know from the updater's error box.
  char texto[256];
  std::snprintf(texto, sizeof texto, "Windows socket error: %s (%d), on API '%s'",
                std::strerror(codigo), codigo, api);
  return ErroSocket(texto, codigo);
}

namespace {

class ConexaoTcpPosix final : public ConexaoRede {
 public:
  explicit ConexaoTcpPosix(int fd) : fd_(fd) {}
  ~ConexaoTcpPosix() override { ::close(fd_); }

  int SendBuf(const std::uint8_t* dados, int n) override {
    if (!conectada_) return 0;
    int enviados = 0;
    while (enviados < n) {
      const ssize_t r =
          ::send(fd_, dados + enviados, static_cast<size_t>(n - enviados), MSG_NOSIGNAL);
      if (r < 0) {
        if (errno == EINTR) continue;
        // SO_SNDTIMEO ran out: the printer took nothing for the whole bound.
        const int codigo = errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno;
        Fecha();
        throw ErroDeSocket(codigo, "send");
      }
      enviados += static_cast<int>(r);
    }
    return enviados;
  }

  int ReceiveBuf(std::uint8_t* destino, int n, std::chrono::milliseconds limite) override {
    if (!conectada_) return FechadaPeloParceiro;
    // Interrompe's shutdown wakes the wait: the receive then finds the connection closed.
    const auto prazo = std::chrono::steady_clock::now() + limite;
    for (;;) {
      const auto resta =
          std::chrono::ceil<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      const int pronto = ::poll(&p, 1, static_cast<int>(std::max<long long>(resta.count(), 0)));
      if (pronto < 0 && errno == EINTR) continue;
      if (pronto == 0) return TempoEsgotado;
      if (pronto < 0) return Falha("poll");
      break;
    }
    for (;;) {
      const ssize_t r = ::recv(fd_, destino, static_cast<size_t>(n), MSG_DONTWAIT);
      if (r > 0) return static_cast<int>(r);
      if (r == 0 || !conectada_) {
        Fecha();
        return FechadaPeloParceiro;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return TempoEsgotado;
      return Falha("recv");
    }
  }

  int RecebeSemEsperar(std::uint8_t* destino, int n) override {
    while (conectada_) {
      const ssize_t r = ::recv(fd_, destino, static_cast<size_t>(n), MSG_DONTWAIT);
      if (r > 0) return static_cast<int>(r);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
      Fecha();  // the printer closed, or the receive failed
    }
    return 0;
  }

  bool Conectada() const override { return conectada_; }

  void Interrompe() override { Fecha(); }

 private:
  // The descriptor stays valid until destruction, so another thread may shut it down safely.
  void Fecha() {
    if (conectada_.exchange(false)) ::shutdown(fd_, SHUT_RDWR);
  }

  [[noreturn]] int Falha(const char* api) {
    const int codigo = errno;
    Fecha();
    throw ErroDeSocket(codigo, api);
  }

  int fd_;
  std::atomic<bool> conectada_{true};
};

}  // namespace

std::unique_ptr<ConexaoRede> ConectaTcp(const std::string& endereco, int porta,
                                        std::chrono::milliseconds limite, std::string* erro) {
  auto falha = [&](const std::string& motivo) -> std::unique_ptr<ConexaoRede> {
    if (erro) *erro = motivo;
    return nullptr;
  };
  sockaddr_in destino{};
  destino.sin_family = AF_INET;
  // Dotted IPv4 only, by the same rule the command line reads it with: a printer's address is
  // typed, never looked up, and is one printer's (not 0.0.0.0, which reaches this computer).
  std::string motivo;
  const auto bytes = EnderecoDeImpressora(endereco, motivo);
  if (!bytes) return falha(motivo);
  std::memcpy(&destino.sin_addr, bytes->data(), bytes->size());  // first byte first
  if (porta < 1 || porta > 65535) return falha("porta TCP inválida: " + std::to_string(porta));
  destino.sin_port = htons(static_cast<std::uint16_t>(porta));

  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return falha(std::string("socket: ") + std::strerror(errno));
  auto conexao = std::make_unique<ConexaoTcpPosix>(fd);  // closes fd on every way out

  if (::connect(fd, reinterpret_cast<const sockaddr*>(&destino), sizeof destino) != 0) {
    if (errno != EINPROGRESS) return falha(MotivoFalhaConexao(errno));
    pollfd p{fd, POLLOUT, 0};
    int r;
    do {
      r = ::poll(&p, 1, static_cast<int>(limite.count()));
    } while (r < 0 && errno == EINTR);
    if (r == 0) return falha(MotivoFalhaConexao(ETIMEDOUT));
    int codigo = 0;
    socklen_t tam = sizeof codigo;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &codigo, &tam);
    if (r < 0 || codigo != 0) return falha(MotivoFalhaConexao(r < 0 ? errno : codigo));
  }
  // Blocking from here on: every receive waits its own bound, every send the sending bound.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(tempos::LimiteEnvioRede.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((tempos::LimiteEnvioRede.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  // Each packet leaves in one segment as soon as it is sent.
  int um = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
  return conexao;
}

}  // namespace zq417
