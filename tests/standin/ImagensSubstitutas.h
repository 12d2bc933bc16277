// Stand-in firmware images for tests and the demo: made-up bytes that match every published figure
// of the catalogue (length, vector table words, sum), so the updater accepts them. They are not
// firmware and must never be put in a firmware folder that ships.
// With a seed the bytes are others, the figures the same: images the packages' tests take for a
// supplier's, as the catalogue fixes only their length and sum.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "protocol/Catalogo.h"

namespace zq417::teste {

struct FigurasImagem {
  std::int32_t Codigo;
  std::uint32_t Palavra0;  // initial stack pointer
  std::uint32_t Palavra1;  // reset handler, Thumb bit set
  int VerificacaoBloco0;   // check byte of block 0's packet, or -1 when none is published
};

inline constexpr FigurasImagem FigurasPublicadas[] = {
    {20001, 0x20003BD6, 0x0041738D, 0x8A},
    {20002, 0x20003BD6, 0x0041738D, -1},
    {20003, 0x20005750, 0x00417D41, -1},
};

// Without a seed, the stand-in every test uses; with one, another image with the same figures, a
// different one for every seed.
std::vector<std::uint8_t> GeraImagemSubstituta(const ModeloImpressora& modelo,
                                               std::optional<std::uint32_t> semente = {});
// Writes <code>.bin for every catalogue model into `pasta` (created when missing).
void GravaImagensSubstitutas(const std::filesystem::path& pasta,
                             std::optional<std::uint32_t> semente = {});

}  // namespace zq417::teste
