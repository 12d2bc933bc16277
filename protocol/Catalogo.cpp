/*
 * Looks models up in the catalogue by reply tag or by code, and lays a firmware image out in
 * padded blocks with their count and sum.
 */
#include "Catalogo.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zq417 {

const ModeloImpressora* ModeloPorEtiqueta(std::span<const std::uint8_t, 6> resposta) {
  for (const auto& modelo : CatalogoFirmware) {
    if (std::memcmp(modelo.Etiqueta.data(), resposta.data(), 6) == 0) return &modelo;
  }
  return nullptr;
}

const ModeloImpressora* ModeloPorCodigo(std::int32_t codigo) {
  for (const auto& modelo : CatalogoFirmware) {
    if (modelo.Codigo == codigo) return &modelo;
  }
  return nullptr;
}

std::int32_t TotalBlocosDe(std::uint32_t tamanho) {
  // Whole blocks, plus one for a remainder: 229445 bytes make 224 blocks and 69 bytes over, so
  // 225; exactly 2048 bytes make 2.
  return static_cast<std::int32_t>((tamanho >> 10) + ((tamanho & 0x3FF) != 0 ? 1 : 0));
}

std::uint16_t SomaBytes(std::span<const std::uint8_t> bytes) {
  unsigned soma = 0;
  for (const std::uint8_t b : bytes) soma = (soma + b) & 0xFFFF;
  return static_cast<std::uint16_t>(soma);
}

ImagemPreparada PreparaImagem(const ImagemFirmware& imagem) {
  const std::uint32_t tamanho = imagem.Tamanho();
  // Checked before the copy, which would otherwise run past the fixed buffer.
  if (tamanho == 0 || tamanho > TamBufFirmware)
    throw std::length_error("imagem de firmware com tamanho fora do limite");
  ImagemPreparada preparada;
  preparada.BufFirmware = std::make_unique<std::uint8_t[]>(TamBufFirmware);  // zeroed
  std::copy(imagem.Dados.begin(), imagem.Dados.end(), preparada.BufFirmware.get());
  preparada.TotalBlocos = TotalBlocosDe(tamanho);
  // The sum takes in the last block's padding, but zeros add nothing, so it equals the sum of the
  // image's own bytes.
  preparada.SomaFirmware = SomaBytes(std::span<const std::uint8_t>(
      preparada.BufFirmware.get(), static_cast<std::size_t>(preparada.TotalBlocos) * TamBloco));
  return preparada;
}

}  // namespace zq417
