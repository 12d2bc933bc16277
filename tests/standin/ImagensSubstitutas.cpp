#include "ImagensSubstitutas.h"

#include <fstream>
#include <stdexcept>

#include "protocol/Quadros.h"

namespace zq417::teste {

namespace {

const FigurasImagem& FigurasDe(std::int32_t codigo) {
  for (const auto& f : FigurasPublicadas)
    if (f.Codigo == codigo) return f;
  throw std::invalid_argument("modelo sem figuras publicadas");
}

void GravaPalavra(std::vector<std::uint8_t>& img, std::size_t pos, std::uint32_t palavra) {
  for (int i = 0; i < 4; ++i) img[pos + i] = static_cast<std::uint8_t>(palavra >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> GeraImagemSubstituta(const ModeloImpressora& modelo,
                                               std::optional<std::uint32_t> semente) {
  const FigurasImagem& fig = FigurasDe(modelo.Codigo);
  std::vector<std::uint8_t> img(modelo.Tamanho);

  // Deterministic filler, different for every model. A seed moves the generator to another state
  // (the odd mix is never zero, so never the unseeded one): xorshift walks one cycle through every
  // non-zero state, so the filler is the unseeded one shifted, the same nowhere near its length.
  std::uint32_t x = 0x9E3779B9u ^ static_cast<std::uint32_t>(modelo.Codigo);
  if (semente) {
    x ^= (*semente * 0x85EBCA6Bu) | 1u;
    if (x == 0) x = 1;  // the one state xorshift never leaves
  }
  for (auto& b : img) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  GravaPalavra(img, 0, fig.Palavra0);
  GravaPalavra(img, 4, fig.Palavra1);

  // Block 0's packet is 01 00 00 and the block: byte 8 makes its check byte the published one.
  if (fig.VerificacaoBloco0 >= 0) {
    img[8] = 0;
    std::uint8_t soma = InicioBloco;
    for (int i = 0; i < TamBloco; ++i) soma = static_cast<std::uint8_t>(soma + img[i]);
    const auto alvo = static_cast<std::uint8_t>(0x100 - fig.VerificacaoBloco0);
    img[8] = static_cast<std::uint8_t>(alvo - soma);
  }

  // A run of bytes in block 1 brings the whole sum to the published one: 258 bytes of up to 255
  // reach any remainder modulo 65536.
  constexpr std::size_t inicio = TamBloco, tamanho = 258;
  std::fill_n(img.begin() + inicio, tamanho, std::uint8_t{0});
  unsigned falta = static_cast<std::uint16_t>(modelo.SomaFirmware - SomaBytes(img));
  for (std::size_t i = 0; i < tamanho && falta > 0; ++i) {
    const unsigned b = falta > 255 ? 255 : falta;
    img[inicio + i] = static_cast<std::uint8_t>(b);
    falta -= b;
  }
  return img;
}

void GravaImagensSubstitutas(const std::filesystem::path& pasta,
                             std::optional<std::uint32_t> semente) {
  std::filesystem::create_directories(pasta);
  for (const auto& modelo : CatalogoFirmware) {
    const auto img = GeraImagemSubstituta(modelo, semente);
    std::ofstream saida(pasta / (std::to_string(modelo.Codigo) + ".bin"), std::ios::binary);
    saida.write(reinterpret_cast<const char*>(img.data()),
                static_cast<std::streamsize>(img.size()));
    if (!saida) throw std::runtime_error("não foi possível gravar as imagens em " + pasta.string());
  }
}

}  // namespace zq417::teste
