// Gathering one network reply. The bytes received land in an area of the caller's, and the reply
// a read waits for is handed over only when it is whole (Leitura.h says when): nothing received for
// an earlier packet, nothing beyond the reply. What came after a whole reply, with no packet
// between, is the next read's start (the ready text right after the entry's answer); a packet
// going, or a read that gave up, drops what is there. Both network sides gather through here: the
// blocking link (link/PrinterLink.h) and the event loop (driver/CondutorEventos.h). No I/O: the
// caller receives into Livre() and says how much came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "Leitura.h"

namespace zq417 {

// When the area fills up without a whole reply, this many of its last bytes are kept and the rest
// goes: only a wait for the ready text could gather that much, and a reply is far shorter.
inline constexpr std::size_t TamGuardadoAoEncher = 64;

class JuntaResposta {
 public:
  using Resposta = std::optional<std::span<const std::uint8_t>>;

  // `area` must hold more than TamGuardadoAoEncher bytes and outlive this.
  explicit JuntaResposta(std::span<std::uint8_t> area);

  // A read begins, waiting for `leitura`: what came after the last reply is its start. The whole
  // reply, when that already holds it.
  Resposta Comeca(const Leitura& leitura);
  // Where the next receive lands; never empty.
  std::span<std::uint8_t> Livre();
  // `n` bytes have been received into Livre(): the whole reply, when they complete it. The reply
  // lies in the area, valid until the next call.
  Resposta Recebeu(std::size_t n);
  // The read's bound has passed: part of a reply is no reply, and it goes. What went, for the
  // trace, valid until the next call.
  std::span<const std::uint8_t> Desiste();
  // A packet goes: nothing received before it can be its reply. What went, for the trace, valid
  // until the next call.
  std::span<const std::uint8_t> Descarta();

 private:
  Resposta Inteira();

  std::span<std::uint8_t> area_;
  Leitura leitura_;
  std::size_t juntos_ = 0;      // bytes gathered in the area
  std::size_t consumidos_ = 0;  // the end of the last whole reply among them
};

}  // namespace zq417
