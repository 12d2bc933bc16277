#include "Conversao.h"

#include <charconv>

namespace zq417 {

namespace {

bool EhBranco(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

std::optional<int> StrToInt(std::string_view texto) {
  while (!texto.empty() && EhBranco(texto.front())) texto.remove_prefix(1);
  while (!texto.empty() && EhBranco(texto.back())) texto.remove_suffix(1);
  // from_chars takes a minus but no plus; after either sign the digits follow at once.
  if (!texto.empty() && texto.front() == '+') {
    texto.remove_prefix(1);
    if (texto.empty() || texto.front() < '0' || texto.front() > '9') return std::nullopt;
  }
  int valor = 0;
  const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  if (erro != std::errc() || fim != texto.data() + texto.size()) return std::nullopt;
  return valor;
}

}  // namespace zq417
