#include <asio/signal_set.hpp>
#include <csignal>

#include "Plataforma.h"

namespace zq417::sim {

std::error_code ReservaPorta(asio::ip::tcp::acceptor& escuta) {
  // Connections of an earlier run that linger in TIME_WAIT must not keep its port from it. On
  // POSIX this shares the port with nobody else that is listening.
  std::error_code erro;
  escuta.set_option(asio::ip::tcp::acceptor::reuse_address(true), erro);
  return erro;
}

struct AvisoParada::Estado {
  explicit Estado(asio::io_context& contexto) : sinais(contexto, SIGTERM, SIGINT) {}
  asio::signal_set sinais;
};

AvisoParada::AvisoParada(asio::io_context& contexto, std::function<void()> aoParar)
    : estado_(std::make_unique<Estado>(contexto)) {
  // A peer that vanishes mid-write must cost a write error, not the process.
  std::signal(SIGPIPE, SIG_IGN);
  estado_->sinais.async_wait([aoParar = std::move(aoParar)](const std::error_code& erro, int) {
    if (!erro) aoParar();
  });
}

AvisoParada::~AvisoParada() = default;

}  // namespace zq417::sim
