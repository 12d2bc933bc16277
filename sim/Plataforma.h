// What the emulator's event loop asks of the system: waiting on many descriptors at once,
// loopback sockets, and a stop request by signal or console. One source file per platform, and
// one header for the system's types (Sondado, Soquete, SemSoquete), picked by the build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SoqueteSistema.h"

namespace zq417::sim {

// Waits at most `ms` (-1: without limit) for the events asked of `fds`. False on an error other
// than an interruption.
bool Sonda(std::vector<Sondado>& fds, int ms, std::string* erro);

// What one non-blocking transfer did.
inline constexpr long NadaAgora = -1;  // nothing to move now: try again when the loop says so
inline constexpr long Falhou = -2;     // the other side is gone or the call failed

// A socket listening on 127.0.0.1:porta (0: the system picks), non-blocking. SemSoquete on failure.
Soquete CriaEscuta(int porta, int* escolhida, std::string* erro);
// The next waiting peer, non-blocking, with no delay on small writes; SemSoquete when none.
Soquete Aceita(Soquete escuta);
// Bytes received (> 0), 0 when the peer closed, NadaAgora or Falhou.
long Recebe(Soquete s, std::uint8_t* destino, std::size_t n);
// Bytes sent (> 0), NadaAgora or Falhou. Never raises a signal.
long EnviaSoquete(Soquete s, const std::uint8_t* dados, std::size_t n);
void FechaSoquete(Soquete s);

// A stop request (SIGTERM or SIGINT; Ctrl+C or the console closing on Windows) shows as an event
// on this socket or descriptor, so the loop can write its log on the way out.
class AvisoParada {
 public:
  AvisoParada();
  ~AvisoParada();
  AvisoParada(const AvisoParada&) = delete;
  AvisoParada& operator=(const AvisoParada&) = delete;
  Sondado Vigia() const;

 private:
  struct Estado;
  std::unique_ptr<Estado> estado_;
};

}  // namespace zq417::sim
