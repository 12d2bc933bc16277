// The printer models this updater can update, with the figures of the firmware image it carries for
// each, and the layout of an image for the transfer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zq417 {

inline constexpr int TamBloco = 1024;
// The transfer's working buffer. Keeps TotalBlocos at or below 1024, which fits the packets'
// 16-bit block count and index.
inline constexpr std::uint32_t TamBufFirmware = 1024 * 1024;

struct ModeloImpressora {
  std::int32_t Codigo;
  std::string_view Etiqueta;  // the model reply's first 6 bytes: ':' and the code
  std::string_view Nome;
  std::string_view Versao;      // nn.nn.nn
  std::string_view DataVersao;  // dd/mm/yyyy
  std::uint32_t Tamanho;        // exact length of the image in bytes
  std::uint16_t SomaFirmware;   // published sum of the image's bytes, modulo 65536
};

// Tried in this order. The build reads these rows too, to check the images it builds into the
// programs (cmake/Firmware.cmake): one row a line, in this form.
inline constexpr std::array<ModeloImpressora, 3> CatalogoFirmware{{
    {20001, ":20001", "ZQ417 L", "03.20.00", "04/10/2017", 229445, 0xCDFC},
    {20002, ":20002", "ZQ417 H", "03.20.00", "04/10/2017", 229445, 0xCDF7},
    {20003, ":20003", "ZQ417 ETH", "03.20.00", "04/10/2017", 336104, 0x5ADF},
}};

// The model reply's tag: ':' and the five digits of the code.
inline constexpr int TamEtiqueta = 6;
// The first row whose Etiqueta equals the 6 bytes byte for byte, or null.
const ModeloImpressora* ModeloPorEtiqueta(std::span<const std::uint8_t, TamEtiqueta> resposta);
// The row of the given code, or null.
const ModeloImpressora* ModeloPorCodigo(std::int32_t codigo);

// The version and date the updater offers a model: those of the image it would send, which a
// signed kit may bring newer than the catalogue's. A model with no entry is offered the
// catalogue's. A model for which the program has no usable image is offered nothing, and its
// printer is not called up to date either: nothing says what it should run.
struct VersaoOfertada {
  std::int32_t codigo = 0;
  std::string versao;     // nn.nn.nn
  std::string data;       // dd/mm/yyyy
  std::string semImagem;  // no usable image: why, in the user's words; empty when there is one
};
using OfertaFirmware = std::vector<VersaoOfertada>;

// An image as the program carries it: sent from its first byte to its last.
struct ImagemFirmware {
  std::vector<std::uint8_t> Dados;
  std::uint32_t Tamanho() const { return static_cast<std::uint32_t>(Dados.size()); }
};

// An image laid out for the transfer: a 1 MiB zeroed buffer with the image at its start, cut into
// 1024-byte blocks; the last block is zero-filled behind the image.
struct ImagemPreparada {
  std::unique_ptr<std::uint8_t[]> BufFirmware;
  std::int32_t TotalBlocos = 0;
  std::uint16_t SomaFirmware = 0;  // all TotalBlocos * 1024 bytes, modulo 65536

  std::span<const std::uint8_t, TamBloco> Bloco(std::int32_t indice) const {
    return std::span<const std::uint8_t, TamBloco>(BufFirmware.get() + TamBloco * indice, TamBloco);
  }
};

std::int32_t TotalBlocosDe(std::uint32_t tamanho);
// Sum of the bytes, each 0..255, modulo 65536.
std::uint16_t SomaBytes(std::span<const std::uint8_t> bytes);
// Expects 1 <= image length <= TamBufFirmware (a loaded image always is).
ImagemPreparada PreparaImagem(const ImagemFirmware& imagem);

}  // namespace zq417
