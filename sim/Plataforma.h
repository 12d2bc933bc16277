// What the emulator's event loop asks of the system beyond Asio: a listening port that is ours
// alone, and a stop request by signal or console. One source file per platform, picked by the
// build.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <functional>
#include <memory>
#include <system_error>

namespace zq417::sim {

// Set on a listening socket opened and not yet bound: the port is taken back at once after a
// restart, and never shared with another program.
std::error_code ReservaPorta(asio::ip::tcp::acceptor& escuta);

// A stop request (SIGTERM or SIGINT; Ctrl+C or the console closing on Windows) runs `aoParar` on
// the loop's thread, so the loop can write its log on the way out.
class AvisoParada {
 public:
  AvisoParada(asio::io_context& contexto, std::function<void()> aoParar);
  ~AvisoParada();
  AvisoParada(const AvisoParada&) = delete;
  AvisoParada& operator=(const AvisoParada&) = delete;

 private:
  struct Estado;
  std::unique_ptr<Estado> estado_;
};

}  // namespace zq417::sim
