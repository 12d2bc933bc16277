// One small interface over a blocking TCP client connection to a printer; one file per platform.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace zq417 {

namespace tempos {
// A packet the connection has not taken whole within this long ends the connection: a printer
// whose TCP window stays shut would otherwise hold the writer for ever. A block is 1028 bytes; a
// printer that takes any of it takes it all in milliseconds.
inline constexpr std::chrono::milliseconds LimiteEnvioRede{10000};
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
  static constexpr int TempoEsgotado = -1;       // nothing came within the receive's bound

  virtual ~ConexaoRede() = default;  // closes the connection

  // One blocking send of the whole buffer, bounded by tempos::LimiteEnvioRede. Result: the count
  // the system accepted; 0 when not connected (nothing is sent). A socket error, or the bound
  // running out, closes the connection and throws ErroSocket.
  virtual int SendBuf(const std::uint8_t* dados, int n) = 0;

  // One receive of at most `n` bytes that waits for the first byte at most `limite`. Result: bytes
  // received (> 0), FechadaPeloParceiro or TempoEsgotado. A socket error closes the connection and
  // throws ErroSocket.
  virtual int ReceiveBuf(std::uint8_t* destino, int n, std::chrono::milliseconds limite) = 0;

  // One receive of at most `n` bytes that does not wait: the bytes already there (> 0), or 0 when
  // there are none. Finding that the printer closed, or a receive error, closes the connection
  // (Conectada() then says so) and gives 0.
  virtual int RecebeSemEsperar(std::uint8_t* destino, int n) = 0;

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
                                        std::string* erro = nullptr);

}  // namespace zq417
