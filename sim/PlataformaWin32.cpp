#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>

#include "Plataforma.h"
#include "common/TextoWin32.h"
#include "link/RedeWin32.h"

namespace zq417::sim {

namespace {

void SemBloqueio(SOCKET s) {
  u_long um = 1;
  ::ioctlsocket(s, FIONBIO, &um);
}

// Where the console's stop request is sent: the loop watches the other end.
std::atomic<SOCKET> avisoDestino{INVALID_SOCKET};
sockaddr_in avisoEndereco{};

BOOL WINAPI AoPararConsole(DWORD) {
  const SOCKET s = avisoDestino.load();
  if (s == INVALID_SOCKET) return FALSE;
  const char byte = 1;
  ::sendto(s, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&avisoEndereco), sizeof avisoEndereco);
  return TRUE;
}

}  // namespace

bool Sonda(std::vector<Sondado>& fds, int ms, std::string* erro) {
  if (::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), ms) != SOCKET_ERROR) return true;
  *erro = "WSAPoll: " + TextoDoErro(static_cast<DWORD>(::WSAGetLastError()));
  return false;
}

Soquete CriaEscuta(int porta, int* escolhida, std::string* erro) {
  if (!IniciaWinsock(erro)) return SemSoquete;
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    *erro = "socket: " + TextoDoErro(static_cast<DWORD>(::WSAGetLastError()));
    return SemSoquete;
  }
  // A port taken by another program is refused, never shared.
  const BOOL um = TRUE;
  ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&um), sizeof um);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);  // never reachable from another machine
  endereco.sin_port = ::htons(static_cast<u_short>(porta));
  int tam = sizeof endereco;
  if (::bind(s, reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco) != 0 ||
      ::listen(s, 16) != 0 || ::getsockname(s, reinterpret_cast<sockaddr*>(&endereco), &tam) != 0) {
    *erro = "127.0.0.1:" + std::to_string(porta) + ": " +
            TextoDoErro(static_cast<DWORD>(::WSAGetLastError()));
    ::closesocket(s);
    return SemSoquete;
  }
  SemBloqueio(s);
  *escolhida = ::ntohs(endereco.sin_port);
  return s;
}

Soquete Aceita(Soquete escuta) {
  const SOCKET s = ::accept(escuta, nullptr, nullptr);
  if (s == INVALID_SOCKET) return SemSoquete;
  SemBloqueio(s);
  const BOOL um = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&um), sizeof um);
  return s;
}

long Recebe(Soquete s, std::uint8_t* destino, std::size_t n) {
  const int r = ::recv(s, reinterpret_cast<char*>(destino), static_cast<int>(n), 0);
  if (r >= 0) return r;
  return ::WSAGetLastError() == WSAEWOULDBLOCK ? NadaAgora : Falhou;
}

long EnviaSoquete(Soquete s, const std::uint8_t* dados, std::size_t n) {
  const int r = ::send(s, reinterpret_cast<const char*>(dados), static_cast<int>(n), 0);
  if (r > 0) return r;
  return r == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK ? NadaAgora : Falhou;
}

void FechaSoquete(Soquete s) {
  ::closesocket(s);
}

struct AvisoParada::Estado {
  SOCKET recebe = INVALID_SOCKET;
  SOCKET envia = INVALID_SOCKET;
};

AvisoParada::AvisoParada() : estado_(std::make_unique<Estado>()) {
  // Two loopback datagram sockets: the console handler, on a thread of its own, sends one byte.
  if (!IniciaWinsock(nullptr)) return;
  estado_->recebe = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  estado_->envia = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  int tam = sizeof endereco;
  if (estado_->recebe == INVALID_SOCKET || estado_->envia == INVALID_SOCKET ||
      ::bind(estado_->recebe, reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco) != 0 ||
      ::getsockname(estado_->recebe, reinterpret_cast<sockaddr*>(&endereco), &tam) != 0)
    return;
  SemBloqueio(estado_->recebe);
  avisoEndereco = endereco;
  avisoDestino.store(estado_->envia);
  ::SetConsoleCtrlHandler(AoPararConsole, TRUE);
}

AvisoParada::~AvisoParada() {
  ::SetConsoleCtrlHandler(AoPararConsole, FALSE);
  avisoDestino.store(INVALID_SOCKET);
  if (estado_->recebe != INVALID_SOCKET) ::closesocket(estado_->recebe);
  if (estado_->envia != INVALID_SOCKET) ::closesocket(estado_->envia);
}

Sondado AvisoParada::Vigia() const {
  return {estado_->recebe, POLLRDNORM, 0};
}

}  // namespace zq417::sim
