// The one channel to one printer: a serial port or a TCP connection, its send, read, purge and
// close operations, and its packet areas. One object per printer; it adds no framing, no checksum,
// no retry and no lock: one thread at a time uses it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "ConexaoRede.h"
#include "PortaSerial.h"

namespace zq417 {

inline constexpr int TamEnvio = 1028;  // the largest packet: one firmware block
inline constexpr int TamResposta = 1024;
inline constexpr int TamAcumula = 4096;  // the most one reply gathers
inline constexpr int TamLeitura = 64;    // one serial read

using AreaResposta = std::array<std::uint8_t, TamResposta>;

// What one network receive brought.
struct RecebidoRede {
  enum class Estado {
    Bytes,           // `n` bytes, at the start of the destination
    NadaVeio,        // nothing within the bound; the connection stays
    ConexaoPerdida,  // the printer hung up or the receive failed, now or before; `motivo` says so
  };
  Estado estado = Estado::NadaVeio;
  int n = 0;
  std::string motivo;
};

// The wire trace, switched on by ZQ417_TRACE=1: one line on standard error per packet sent or
// reply read, in hex, the printer named by `rotulo` (empty for a run of one printer). Every driver
// writes it the same way, so a technician's trace reads alike whatever drove the printer.
bool RastreioLigado();
void RastreiaFio(const std::string& rotulo, const char* sentido,
                 std::span<const std::uint8_t> dados = {});

class PrinterLink {
 public:
  using AbridorSerial = std::function<std::unique_ptr<PortaSerial>(
      const std::string& caminho, std::uint32_t baud, std::string* erro)>;

  PrinterLink();  // the platform's serial ports
  explicit PrinterLink(AbridorSerial abridor);
  ~PrinterLink();
  PrinterLink(const PrinterLink&) = delete;
  PrinterLink& operator=(const PrinterLink&) = delete;

  // 1 when the port was opened, 0 when the open failed; `motivo` then gets the system's reason.
  // Expects no port to be open.
  int AbrePorta(const std::string& caminho, std::uint32_t baud, std::string* motivo = nullptr);
  // Drops RTS and closes the serial port, if one is open. Always 0. Leaves the network alone.
  int FechaPorta();
  // Serial: 1 when all `n` bytes were written, 0 on failure (bytes already written stay written).
  // Network: 1; a socket error is thrown (ErroSocket), not returned.
  int EnviaDados(const std::uint8_t* dados, std::int32_t n);
  // A ready-made packet: put at the start of BufEnvio and sent from there with EnviaDados.
  int EnviaQuadro(std::span<const std::uint8_t> quadro);
  // Serial: reads one reply into `destino`, replacing only its leading bytes: bytes received (at
  // most TamAcumula); 0 for nothing (destination untouched) or for a failed read (its first six
  // bytes become '9'). Network: 0 at once; a network reply is gathered whole by the driver from
  // RecebeRede (driver/CondutorBloqueante.h).
  int LeResposta(AreaResposta& destino);
  // Network: one receive into `destino`, waiting at most `limite` for its first byte. Serial:
  // NadaVeio at once.
  RecebidoRede RecebeRede(std::span<std::uint8_t> destino, std::chrono::milliseconds limite);
  // Serial: nonzero when both queues were emptied. Network: drops what the connection has received
  // and no receive has taken, without waiting (nothing received before a packet can be its reply);
  // 1.
  int LimpaPorta();
  // 1 raises RTS, any other value drops it. Nonzero when the line was set.
  int SinalRTS(int nivel);

  // Hands the link a connected TCP connection: from now on every operation goes over it.
  void UsaConexao(std::unique_ptr<ConexaoRede> conexao);
  // Closes the network connection, if there is one: later operations find the link closed.
  void FechaConexao() { conexao_.reset(); }
  // Wakes a network read blocked on another thread; later reads and sends find the link closed.
  void InterrompeRede();

  bool ModoRede() const { return ModoRede_; }
  // Network: the connection is there and neither side has closed it, as far as the link has seen.
  bool RedeAberta() const { return conexao_ && conexao_->Conectada(); }
  // Network: why the connection is gone, in the system's words (a closed link, its last error).
  std::string MotivoQueda() const;
  bool PortaAberta() const { return hPorta_ != nullptr; }

  // Names the printer in the wire trace (ZQ417_TRACE=1), for runs that drive several printers.
  void DefineRotulo(std::string rotulo) { rotulo_ = std::move(rotulo); }
  const std::string& Rotulo() const { return rotulo_; }

  // Shared transmit and reply areas: a caller builds its packet at the start of BufEnvio and reads
  // into BufResposta.
  std::array<std::uint8_t, TamEnvio> BufEnvio{};
  AreaResposta BufResposta{};

 private:
  int LeSerial(AreaResposta& destino);
  void Rastreia(const char* sentido, const std::uint8_t* dados, int n) const;

  AbridorSerial abridor_;
  bool ModoRede_ = false;
  std::unique_ptr<PortaSerial> hPorta_;
  std::unique_ptr<ConexaoRede> conexao_;
  std::array<std::uint8_t, TamAcumula> BufAcumula_{};
  std::array<std::uint8_t, TamLeitura> BufLeitura_{};
  std::string rotulo_;
  std::string erroRede_;  // the last receive error's words, once one closed the connection
};

}  // namespace zq417
