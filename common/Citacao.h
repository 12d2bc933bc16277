// Quoting what the user typed in a message to the user: at most a short prefix, with control bytes
// and bytes that are not text shown as \xNN, and characters that show nothing (a zero-width space,
// a no-break space, a bidirectional override, a byte-order mark) shown as \uNNNN, so that raw
// input never reaches the terminal, two texts that look alike never read alike, and one bad line
// never prints megabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace zq417 {

inline constexpr std::size_t TamanhoCitacao = 60;  // characters shown, at most

// A character that takes no room of its own or looks like a plain space: the formatting and
// bidirectional controls, the zero-width characters, the odd spaces and the fillers some scripts
// draw as nothing. `anterior` is the character before it: a zero-width joiner right after a
// pictograph joins an emoji sequence, and is left alone there.
inline bool CaractereInvisivel(std::uint32_t c, std::uint32_t anterior) {
  if (c == 0x200D) return anterior < 0x2190;
  return c == 0x00A0 || c == 0x00AD || c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 ||
         c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) ||
         (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
         (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0x3164 || c == 0xFEFF || c == 0xFFA0 ||
         (c >= 0xFFF0 && c <= 0xFFFB) || (c >= 0x1D173 && c <= 0x1D17A) ||
         (c >= 0xE0000 && c <= 0xE007F);
}

// The length of the well-formed UTF-8 sequence at the start of `texto` and its character; 0 when
// the first byte starts none (a stray byte, an overlong form, a surrogate, past U+10FFFF).
inline std::size_t SequenciaUtf8(std::string_view texto, std::uint32_t& caractere) {
  if (texto.empty()) return 0;
  const auto b = static_cast<unsigned char>(texto[0]);
  const std::size_t n = b < 0x80                 ? 1
                        : b >= 0xC2 && b <= 0xDF ? 2
                        : b >= 0xE0 && b <= 0xEF ? 3
                        : b >= 0xF0 && b <= 0xF4 ? 4
                                                 : 0;
  if (n == 0 || n > texto.size()) return 0;
  std::uint32_t c = n == 1 ? b : n == 2 ? b & 0x1Fu : n == 3 ? b & 0x0Fu : b & 0x07u;
  for (std::size_t k = 1; k < n; ++k) {
    const auto m = static_cast<unsigned char>(texto[k]);
    if ((m & 0xC0) != 0x80) return 0;
    c = c << 6 | (m & 0x3Fu);
  }
  if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
      (c >= 0xD800 && c <= 0xDFFF))
    return 0;
  caractere = c;
  return n;
}

inline std::string Citacao(std::string_view texto, std::size_t maximo = TamanhoCitacao) {
  std::string citacao;
  std::size_t caracteres = 0;
  std::size_t i = 0;
  std::uint32_t anterior = 0;
  while (i < texto.size() && caracteres < maximo) {
    std::uint32_t c = 0;
    const std::size_t n = SequenciaUtf8(texto.substr(i), c);
    char escape[16];
    if (n == 0 || c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      // Not text, or a control character (C0, DEL, the C1 controls): the byte itself.
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(texto[i]));
      citacao += escape;
      ++i;
      anterior = 0;
    } else {
      if (CaractereInvisivel(c, anterior)) {
        std::snprintf(escape, sizeof escape, c > 0xFFFF ? "\\U%08X" : "\\u%04X",
                      static_cast<unsigned>(c));
        citacao += escape;
      } else {
        citacao.append(texto.substr(i, n));
      }
      i += n;
      anterior = c;
    }
    ++caracteres;
  }
  if (i < texto.size()) citacao += "…";
  return citacao;
}

// The printer's own bytes (a version, a date) as text, the same in every output: each byte is the
// character of the same number (Latin-1), written as UTF-8, and the control characters are shown
// as \xNN, so that what a printer says is shown a character a byte and never obeyed by a terminal.
inline std::string TextoDaImpressora(std::string_view bytes) {
  std::string texto;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || (b >= 0x7F && b < 0xA0)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      texto += hex;
    } else if (b < 0x80) {
      texto += c;
    } else {
      texto += static_cast<char>(0xC0 | (b >> 6));
      texto += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return texto;
}

}  // namespace zq417
