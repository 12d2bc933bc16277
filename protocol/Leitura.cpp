/*
 * Decides from the bytes gathered so far whether the expected reply is whole, and where it ends.
 * RespostaInteira() keeps no state and judges from the first byte at each call, so it can be asked
 * again as bytes arrive. FimDaResposta() turns the part it returned into a count to consume.
 */
#include "Leitura.h"

#include <algorithm>

#include "Quadros.h"

namespace zq417 {

namespace {

bool FimDeLinha(std::uint8_t b) {
  return b == '\r' || b == '\n';
}

}  // namespace

std::optional<std::span<const std::uint8_t>> RespostaInteira(
    const Leitura& leitura, std::span<const std::uint8_t> recebidos) {
  switch (leitura.tipo) {
    case Leitura::Tipo::Codigo:
      if (recebidos.size() < 2) return std::nullopt;
      return recebidos.first(2);

    case Leitura::Tipo::Texto: {
      const auto inicio = std::find_if_not(recebidos.begin(), recebidos.end(), FimDeLinha);
      const auto tamanho = static_cast<std::size_t>(leitura.tamanho);
      const auto resto = static_cast<std::size_t>(recebidos.end() - inicio);
      const auto limite = inicio + static_cast<std::ptrdiff_t>(std::min(tamanho, resto));
      const auto fim = std::find_if(inicio, limite, FimDeLinha);
      // With `tamanho` 8, a CR and then four text bytes give `resto` 4 and wait; a further CR ends
      // the text at those four.
      if (fim == limite && resto < tamanho) return std::nullopt;  // more to come
      return recebidos.subspan(static_cast<std::size_t>(inicio - recebidos.begin()),
                               static_cast<std::size_t>(fim - inicio));
    }

    case Leitura::Tipo::Pronto: {
      if (recebidos.empty()) return std::nullopt;
      // Only the length both have is compared: three matching bytes wait for the other five, while
      // a mismatch returns at once.
      const std::size_t inicio = std::min(recebidos.size(), TextoPronto.size());
      // Bytes before the ready text, or in place of it, make the reply no ready text.
      if (!std::equal(recebidos.begin(), recebidos.begin() + static_cast<std::ptrdiff_t>(inicio),
                      TextoPronto.begin()))
        return recebidos;
      if (inicio < TextoPronto.size()) return std::nullopt;  // its start: the rest is to come
      return recebidos.first(TextoPronto.size());
    }
  }
  return std::nullopt;
}

std::size_t FimDaResposta(const Leitura& leitura, std::span<const std::uint8_t> recebidos,
                          std::span<const std::uint8_t> resposta) {
  auto fim = static_cast<std::size_t>(resposta.data() + resposta.size() - recebidos.data());
  // A line end left unconsumed would head the next read, and the ready text would no longer be at
  // its start.
  if (leitura.tipo == Leitura::Tipo::Texto)
    while (fim < recebidos.size() && FimDeLinha(recebidos[fim])) ++fim;
  return fim;
}

}  // namespace zq417
