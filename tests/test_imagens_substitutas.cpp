// The stand-in images the tests use everywhere: they match every published figure of the real ones.
#include <gtest/gtest.h>

#include "protocol/Catalogo.h"
#include "protocol/Pacotes.h"
#include "tests/apoio/PortaFalsa.h"
#include "tests/standin/ImagensSubstitutas.h"

namespace zq417 {
namespace {

using teste::Bytes;

// The published figures of the three images, checked on the stand-ins the tests use everywhere.
TEST(ImagensSubstitutas, BatemComTodasAsFigurasPublicadas) {
  const struct {
    std::int32_t codigo;
    std::uint32_t palavra0, palavra1;
    std::int32_t blocos;
    int noUltimo;
    Bytes cabecalho;
  } casos[] = {
      {20001, 0x20003BD6, 0x0041738D, 225, 69, {0x02, 0x00, 0xE1, 0xCD, 0xFC}},
      {20002, 0x20003BD6, 0x0041738D, 225, 69, {0x02, 0x00, 0xE1, 0xCD, 0xF7}},
      {20003, 0x20005750, 0x00417D41, 329, 232, {0x02, 0x01, 0x49, 0x5A, 0xDF}},
  };
  for (const auto& c : casos) {
    const ModeloImpressora& m = *ModeloPorCodigo(c.codigo);
    const ImagemFirmware img{teste::GeraImagemSubstituta(m)};
    ASSERT_EQ(img.Tamanho(), m.Tamanho);
    auto palavra = [&](int i) {
      return std::uint32_t{img.Dados[4 * i]} | std::uint32_t{img.Dados[4 * i + 1]} << 8 |
             std::uint32_t{img.Dados[4 * i + 2]} << 16 | std::uint32_t{img.Dados[4 * i + 3]} << 24;
    };
    EXPECT_EQ(palavra(0), c.palavra0) << c.codigo;
    EXPECT_EQ(palavra(1), c.palavra1) << c.codigo;

    const auto prep = PreparaImagem(img);
    EXPECT_EQ(prep.TotalBlocos, c.blocos);
    EXPECT_EQ(prep.SomaFirmware, m.SomaFirmware);
    EXPECT_EQ(m.Tamanho - TamBloco * (prep.TotalBlocos - 1),
              static_cast<std::uint32_t>(c.noUltimo));

    Bytes cabecalho(TamCabecalho);
    MontaCabecalho(std::span<std::uint8_t, TamCabecalho>(cabecalho), prep.TotalBlocos,
                   prep.SomaFirmware);
    EXPECT_EQ(cabecalho, c.cabecalho) << c.codigo;

    // Nothing but the image and zeros enters the blocks: a second preparation is identical.
    const auto outra = PreparaImagem(img);
    EXPECT_TRUE(std::equal(prep.BufFirmware.get(), prep.BufFirmware.get() + TamBufFirmware,
                           outra.BufFirmware.get()));
  }
  EXPECT_NE(teste::GeraImagemSubstituta(*ModeloPorCodigo(20001)),
            teste::GeraImagemSubstituta(*ModeloPorCodigo(20002)));
}

}  // namespace
}  // namespace zq417
