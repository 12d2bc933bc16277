// How one serial read's outcome, as the system reports it, becomes the port's result. Pure, so
// every way a driver can answer is tried without a device; the Windows port feeds it ReadFile's
// outcome.
#pragma once

#include <cstdint>
#include <functional>

namespace zq417 {

// ERROR_SEM_TIMEOUT. Some USB serial drivers fail a read whose time-out passed with this code
// instead of completing it with 0 bytes: it is the time-out, not a lost device.
inline constexpr std::uint32_t ErroTempoEsgotadoLeitura = 121;

// `ok`: whether the read succeeded; `lidos`: the bytes it reports; `erro`: the system's error code
// when it failed. `portaPresente` is asked only after a read that brought nothing: a port whose
// USB device was unplugged may go on answering every read with nothing, and only its error state
// tells. Result as PortaSerial::Le: bytes read, 0 when the time passed with nothing, -1 when the
// device is gone. Every other failing read means the device is gone, whatever bytes it reports.
inline int ResultadoLeitura(bool ok, std::uint32_t lidos, std::uint32_t erro,
                            const std::function<bool()>& portaPresente) {
  if (!ok && erro != ErroTempoEsgotadoLeitura) return -1;
  if (lidos > 0) return static_cast<int>(lidos);
  return portaPresente() ? 0 : -1;
}

}  // namespace zq417
