// Windows has no pseudo-terminals: a printer on a serial port is emulated on Linux only.
#include "Canal.h"

namespace zq417::sim {

std::unique_ptr<Canal> CriaCanalPty(asio::io_context&, const std::string&,
                                    std::unique_ptr<ImpressoraEmulada>, Anfitriao&, std::string*,
                                    std::string* erro) {
  *erro = "--pty: o Windows não tem pseudoterminais; use --tcp";
  return nullptr;
}

}  // namespace zq417::sim
