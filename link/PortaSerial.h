// One small interface over the platform's serial port; one implementation file per platform.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace zq417 {

namespace tempos {
// One read of up to 64 bytes ends when bytes are there or when this long has passed with none, and
// a reply ends at the first read that brings nothing: at 9600 baud a byte takes about 1 ms, so 30
// ms of quiet is far more than the gap between two bytes of one reply.
inline constexpr std::chrono::milliseconds LeituraSerial{30};
// A write of n bytes gives up after EscritaSerialFixa + n * EscritaSerialPorByte: about twice the
// time the bytes take on the line at 9600 baud, plus room for the driver, so only a stuck port
// fails.
inline constexpr std::chrono::milliseconds EscritaSerialFixa{100};
inline constexpr std::chrono::milliseconds EscritaSerialPorByte{2};
}  // namespace tempos

class PortaSerial {
 public:
  virtual ~PortaSerial() = default;  // closes the port

  // One read of up to `n` bytes. Returns as soon as bytes are there, or after
  // tempos::LeituraSerial with none. Result: bytes read, 0 when the time passed with nothing
  // (a short read is a time-out, not an error), -1 when the read failed (device gone).
  virtual int Le(std::uint8_t* destino, int n) = 0;

  // One write of up to `n` bytes, given up after EscritaSerialFixa + n * EscritaSerialPorByte.
  // Result: bytes the driver took in that time (0 when none), -1 when the write failed.
  virtual int Escreve(const std::uint8_t* dados, int n) = 0;

  // Empties the driver's input and output queues.
  virtual bool Limpa() = 0;

  // Raises (true) or drops (false) the RTS line.
  virtual bool DefineRTS(bool ligado) = 0;
};

// Opens and configures the serial port at `caminho`: `baud` bits per second, 8 data bits, no
// parity, one stop bit, raw, no flow control, DTR and RTS off, held exclusively.
// Null when the port cannot be opened; `erro` then says why, in the system's words.
std::unique_ptr<PortaSerial> AbrePortaSerial(const std::string& caminho, std::uint32_t baud,
                                             std::string* erro = nullptr);

}  // namespace zq417
