// One small interface over a blocking TCP client connection to a printer; one file per platform.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace zq417 {

namespace tempos {
// One receive waits at most this long for its first byte; running out counts as a failed receive.
// The serial side gives a printer about 1.5 s to answer a block (five empty reads of 50 + 250 +
// 30 ms), so the network side gives it a little more in its single read.
inline constexpr std::chrono::milliseconds LimiteRecepcaoRede{2000};
// A connection attempt is given up after this long: a printer on the local network answers in
// milliseconds, and the technician should not wait for the system's own minutes-long time-out.
inline constexpr std::chrono::milliseconds LimiteConexaoRede{5000};
}  // namespace tempos

// A socket error of the connection. The connection is closed by the time it is thrown.
class ErroSocket : public std::runtime_error {
 public:
  ErroSocket(const std::string& mensagem, int codigo)
      : std::runtime_error(mensagem), codigo(codigo) {}
  int codigo;
};

class ConexaoRede {
 public:
  // What ReceiveBuf reports besides a count of bytes received.
  static constexpr int FechadaPeloParceiro = 0;  // the printer closed, or not connected
  static constexpr int TempoEsgotado = -1;       // nothing came within the receive limit

  virtual ~ConexaoRede() = default;  // closes the connection

  // One blocking send of the whole buffer. Result: the count the system accepted; 0 when not
  // connected (nothing is sent). A socket error closes the connection and throws ErroSocket.
  virtual int SendBuf(const std::uint8_t* dados, int n) = 0;

  // One receive of at most `n` bytes that waits for the first byte at most the receive limit.
  // Result: bytes received (> 0), FechadaPeloParceiro or TempoEsgotado. A socket error closes the
  // connection and throws ErroSocket.
  virtual int ReceiveBuf(std::uint8_t* destino, int n) = 0;

  virtual bool Conectada() const = 0;

  // Wakes a receive blocked on another thread and makes later calls see a closed connection.
  // Safe to call from any thread.
  virtual void Interrompe() = 0;
};

// The words of a socket error on `api` ("send", "recv"), as the connection throws it.
ErroSocket ErroDeSocket(int codigo, const char* api);
// Why a connection could not be made, from the system's error code: in the user's words where the
// reason is a common one (refused, timed out, unreachable), else the system's.
std::string MotivoFalhaConexao(int codigo);

// Connects to `endereco` (a dotted IPv4 address; no name is looked up) and `porta`, waiting at
// most `limite`. Null when the connection cannot be made; `erro` then says why.
std::unique_ptr<ConexaoRede> ConectaTcp(const std::string& endereco, int porta,
                                        std::chrono::milliseconds limite,
                                        std::chrono::milliseconds limiteRecepcao,
                                        std::string* erro = nullptr);

}  // namespace zq417
