// Asio's headers first: they bring Winsock in before anything brings the older windows.h.
#include "Plataforma.h"

#include <windows.h>

#include <winsock2.h>
#include <asio/post.hpp>
#include <atomic>

namespace zq417::sim {

// Where a stop request goes. Named at namespace level, as AvisoParada's state holds one.
struct DestinoParadaConsole {
  asio::io_context& contexto;
  std::function<void()> aoParar;
};

namespace {

// The console's handler runs on a thread of its own: it only hands the request to the loop.
std::atomic<DestinoParadaConsole*> avisoDestino{nullptr};

BOOL WINAPI AoPararConsole(DWORD) {
  DestinoParadaConsole* destino = avisoDestino.load();
  if (!destino) return FALSE;
  asio::post(destino->contexto, destino->aoParar);
  return TRUE;
}

}  // namespace

std::error_code ReservaPorta(asio::ip::tcp::acceptor& escuta) {
  // Windows would let another program bind a port shared with SO_REUSEADDR: ours is exclusive.
  const BOOL um = TRUE;
  if (::setsockopt(escuta.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                   reinterpret_cast<const char*>(&um), sizeof um) == 0)
    return {};
  return {::WSAGetLastError(), asio::error::get_system_category()};
}

struct AvisoParada::Estado {
  DestinoParadaConsole destino;
};

AvisoParada::AvisoParada(asio::io_context& contexto, std::function<void()> aoParar)
    : estado_(std::make_unique<Estado>(Estado{{contexto, std::move(aoParar)}})) {
  avisoDestino.store(&estado_->destino);
  ::SetConsoleCtrlHandler(AoPararConsole, TRUE);
}

AvisoParada::~AvisoParada() {
  ::SetConsoleCtrlHandler(AoPararConsole, FALSE);
  avisoDestino.store(nullptr);
}

}  // namespace zq417::sim
