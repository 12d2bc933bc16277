// Quoting what the user typed in a message to the user: at most a short prefix, with control bytes
// and bytes that are not text shown as \xNN, so that raw input never reaches the terminal and one
// bad line never prints megabytes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace zq417 {

inline constexpr std::size_t TamanhoCitacao = 60;  // characters shown, at most

inline std::string Citacao(std::string_view texto, std::size_t maximo = TamanhoCitacao) {
  std::string citacao;
  std::size_t caracteres = 0;
  std::size_t i = 0;
  const auto escapa = [&](unsigned char b) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", b);
    citacao += hex;
  };
  while (i < texto.size() && caracteres < maximo) {
    const auto b = static_cast<unsigned char>(texto[i]);
    // A whole UTF-8 sequence passes as it is; anything else that is not printable is escaped.
    std::size_t n = b < 0x80             ? 1
                    : (b & 0xE0) == 0xC0 ? 2
                    : (b & 0xF0) == 0xE0 ? 3
                    : (b & 0xF8) == 0xF0 ? 4
                                         : 0;
    bool valida = n > 0 && i + n <= texto.size() && !(n == 2 && b < 0xC2);
    for (std::size_t k = 1; valida && k < n; ++k)
      valida = (static_cast<unsigned char>(texto[i + k]) & 0xC0) == 0x80;
    if (n == 1 && (b < 0x20 || b == 0x7F)) valida = false;
    if (valida && n == 2 && b == 0xC2 && static_cast<unsigned char>(texto[i + 1]) < 0xA0)
      valida = false;  // the C1 controls
    if (valida) {
      citacao.append(texto.substr(i, n));
      i += n;
    } else {
      escapa(b);
      ++i;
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
