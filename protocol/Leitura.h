// What a read of the printer's reply waits for, and when the bytes a network read has gathered hold
// that whole reply. On a serial line a reply ends when 30 ms pass with no byte, and the link says
// so; on the network nothing marks its end: the printer's stack may send a two-byte reply in two
// segments tens of milliseconds apart, and a retransmission may hold one back for seconds. A
// network read therefore gathers bytes until the reply it expects is whole, within its bound, and
// only that reply is judged: nothing received for an earlier packet, nothing beyond the reply.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zq417 {

namespace tempos {
// How long a network read waits for its whole reply. Before the update entry packet (the
// identification and the version re-check) a printer that does not answer within 2 s is taken as
// absent, as ever. From the entry on, the printer waits for its image and giving up strands it: one
// reply may come late, held back by two or three retransmissions of a small embedded TCP stack
// (1 s, 2 s, 4 s), and is waited for up to 8 s. A healthy printer answers in milliseconds.
inline constexpr std::chrono::milliseconds LimiteRespostaRede{2000};
inline constexpr std::chrono::milliseconds LimiteRespostaRedeEmModo{8000};
static_assert(LimiteRespostaRedeEmModo >= std::chrono::seconds(5),
              "a reply a few seconds late must not strand a printer in update mode");
}  // namespace tempos

// What one read expects.
struct Leitura {
  enum class Tipo {
    Codigo,  // a two-byte reply code
    Texto,   // a text of `tamanho` bytes, or fewer ended by a line end (CR or LF)
    Pronto,  // the ready text, which counts only at the very start of a reply
  };
  Tipo tipo = Tipo::Codigo;
  int tamanho = 2;
  // How long the network waits for the whole reply; a serial read ends as its line says.
  std::chrono::milliseconds limite{0};

  static Leitura Codigo(std::chrono::milliseconds limite) { return {Tipo::Codigo, 2, limite}; }
  static Leitura Texto(int tamanho, std::chrono::milliseconds limite) {
    return {Tipo::Texto, tamanho, limite};
  }
  static Leitura Pronto(std::chrono::milliseconds limite) { return {Tipo::Pronto, 0, limite}; }
};

// The whole reply among the bytes gathered so far, as a part of them; nothing while it is not
// whole. A code is its first two bytes. A text begins at the first byte that is no line end (a line
// end before it closes an earlier line) and is its `tamanho` bytes, or the bytes before a line end
// that comes sooner. The ready text counts only at the very start of a reply, as on a serial line:
// bytes that begin with it give its eight bytes; bytes that are the start of it wait for the rest;
// bytes that cannot be its start are a whole reply that is not the ready text (all of them: the
// machine judges it, pauses and reads again, as it does after a serial reply).
std::optional<std::span<const std::uint8_t>> RespostaInteira(
    const Leitura& leitura, std::span<const std::uint8_t> recebidos);

// How many of the bytes gathered the whole reply `resposta` (a part of `recebidos`) takes: up to
// its end and, for a text, past the line end that closed it. What lies beyond is the start of what
// the printer said next (the ready text right after the entry's answer).
std::size_t FimDaResposta(const Leitura& leitura, std::span<const std::uint8_t> recebidos,
                          std::span<const std::uint8_t> resposta);

}  // namespace zq417
