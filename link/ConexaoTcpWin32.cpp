// Blocking TCP client connection to a printer (Winsock).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "ConexaoRede.h"
#include "EnderecoIpv4.h"
#include "RedeWin32.h"
#include "common/Citacao.h"
#include "common/TextoWin32.h"

namespace zq417 {

std::string MotivoFalhaConexao(int codigo) {
  switch (codigo) {
    case WSAECONNREFUSED:
      return "conexão recusada: nada escuta nessa porta";
    case WSAETIMEDOUT:
      return "tempo de conexão esgotado";
    case WSAEHOSTUNREACH:
      return "endereço inalcançável";
    case WSAENETUNREACH:
      return "rede inalcançável";
    default:
      return TextoDoErro(static_cast<DWORD>(codigo));
  }
}

ErroSocket ErroDeSocket(int codigo, const char* api) {
  // The wording technicians already know from the updater's error box.
  return ErroSocket(
      "Windows socket error: " + TextoDoErro(static_cast<DWORD>(codigo)) + ", on API '" + api + "'",
      codigo);
}

namespace {

// A receive waits in slices of this long, so that Interrompe, from another thread, ends the wait
// soon: a Winsock receive blocked in the system is not woken by a shutdown of its socket.
constexpr std::chrono::milliseconds FatiaEspera{50};

class ConexaoTcpWin32 final : public ConexaoRede {
 public:
  explicit ConexaoTcpWin32(SOCKET s) : s_(s) {}
  ~ConexaoTcpWin32() override { ::closesocket(s_); }

  int SendBuf(const std::uint8_t* dados, int n) override {
    if (!conectada_) return 0;
    int enviados = 0;
    while (enviados < n) {
      const int r = ::send(s_, reinterpret_cast<const char*>(dados) + enviados, n - enviados, 0);
      if (r == SOCKET_ERROR) {
        const int codigo = ::WSAGetLastError();
        Fecha();
        throw ErroDeSocket(codigo, "send");
      }
      enviados += r;
    }
    return enviados;
  }

  int ReceiveBuf(std::uint8_t* destino, int n, std::chrono::milliseconds limite) override {
    const auto prazo = std::chrono::steady_clock::now() + limite;
    for (;;) {
      if (!conectada_) return FechadaPeloParceiro;  // Interrompe, or closed before
      const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
          prazo - std::chrono::steady_clock::now());
      if (resta.count() <= 0) return TempoEsgotado;  // the receive's bound ran out
      WSAPOLLFD p{s_, POLLRDNORM, 0};
      const int r = ::WSAPoll(&p, 1, static_cast<INT>(std::min(resta, FatiaEspera).count()));
      if (r > 0) break;
      if (r == SOCKET_ERROR) return Falha("WSAPoll");
    }
    // Something to read, a hang-up or an error: the receive returns at once.
    const int r = ::recv(s_, reinterpret_cast<char*>(destino), n, 0);
    if (r > 0) return r;
    if (r == 0 || !conectada_) {
      Fecha();
      return FechadaPeloParceiro;
    }
    return Falha("recv");
  }

  int RecebeSemEsperar(std::uint8_t* destino, int n) override {
    if (!conectada_) return 0;
    WSAPOLLFD p{s_, POLLRDNORM, 0};
    const int pronto = ::WSAPoll(&p, 1, 0);
    if (pronto == 0) return 0;
    const int r = pronto > 0 ? ::recv(s_, reinterpret_cast<char*>(destino), n, 0) : SOCKET_ERROR;
    if (r > 0) return r;
    Fecha();  // the printer closed, or the receive failed
    return 0;
  }

  bool Conectada() const override { return conectada_; }

  void Interrompe() override { Fecha(); }

 private:
  // The socket stays valid until destruction, so another thread may shut it down safely.
  void Fecha() {
    if (conectada_.exchange(false)) ::shutdown(s_, SD_BOTH);
  }

  [[noreturn]] int Falha(const char* api) {
    const int codigo = ::WSAGetLastError();
    Fecha();
    throw ErroDeSocket(codigo, api);
  }

  SOCKET s_;
  std::atomic<bool> conectada_{true};
};

}  // namespace

bool IniciaWinsock(std::string* erro) {
  static std::once_flag vez;
  static int resultado = -1;
  std::call_once(vez, [] {
    WSADATA dados;
    resultado = ::WSAStartup(MAKEWORD(2, 2), &dados);
  });
  if (resultado != 0 && erro) *erro = "Winsock: " + TextoDoErro(static_cast<DWORD>(resultado));
  return resultado == 0;
}

std::unique_ptr<ConexaoRede> ConectaTcp(const std::string& endereco, int porta,
                                        std::chrono::milliseconds limite, std::string* erro) {
  auto falha = [&](const std::string& motivo) -> std::unique_ptr<ConexaoRede> {
    if (erro) *erro = motivo;
    return nullptr;
  };
  if (std::string motivo; !IniciaWinsock(&motivo)) return falha(motivo);
  sockaddr_in destino{};
  destino.sin_family = AF_INET;
  // Dotted IPv4 only, by the same rule the command line reads it with: a printer's address is
  // typed, never looked up, and is one printer's (not 0.0.0.0 nor a broadcast).
  std::string motivoEndereco;
  const auto bytes = EnderecoDeImpressora(endereco, motivoEndereco);
  if (!bytes) return falha(motivoEndereco);
  std::memcpy(&destino.sin_addr, bytes->data(), bytes->size());  // first byte first
  if (porta < 1 || porta > 65535) return falha("porta TCP inválida: " + std::to_string(porta));
  destino.sin_port = ::htons(static_cast<u_short>(porta));

  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return falha("socket: " + TextoDoErro(::WSAGetLastError()));
  // Closes the socket on every way out.
  auto conexao = std::make_unique<ConexaoTcpWin32>(s);
  ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);

  // The connection is made without blocking, so that it can be given up after `limite`.
  u_long semBloqueio = 1;
  ::ioctlsocket(s, FIONBIO, &semBloqueio);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&destino), sizeof destino) == SOCKET_ERROR) {
    const int codigo = ::WSAGetLastError();
    if (codigo != WSAEWOULDBLOCK) return falha(MotivoFalhaConexao(codigo));
    fd_set escrita, excecao;
    FD_ZERO(&escrita);
    FD_ZERO(&excecao);
    FD_SET(s, &escrita);
    FD_SET(s, &excecao);
    timeval tv{};
    tv.tv_sec = static_cast<long>(limite.count() / 1000);
    tv.tv_usec = static_cast<long>((limite.count() % 1000) * 1000);
    const int r = ::select(0, nullptr, &escrita, &excecao, &tv);
    if (r == 0) return falha(MotivoFalhaConexao(WSAETIMEDOUT));
    if (r == SOCKET_ERROR) return falha(TextoDoErro(::WSAGetLastError()));
    if (FD_ISSET(s, &excecao)) {
      int motivo = 0;
      int tam = sizeof motivo;
      ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&motivo), &tam);
      return falha(MotivoFalhaConexao(motivo));
    }
  }
  // Blocking from here on; every receive is bounded by its own wait, every send by the sending
  // bound (a send that runs out of it fails with WSAETIMEDOUT).
  u_long bloqueio = 0;
  ::ioctlsocket(s, FIONBIO, &bloqueio);
  const DWORD envio = static_cast<DWORD>(tempos::LimiteEnvioRede.count());
  ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&envio), sizeof envio);
  // Each packet leaves in one segment as soon as it is sent.
  const BOOL um = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&um), sizeof um);
  return conexao;
}

}  // namespace zq417
