// The catalogue of models and the layout of an image for the transfer: blocks, zero fill, sum.
#include <gtest/gtest.h>

#include "protocol/Catalogo.h"
#include "tests/apoio/PortaFalsa.h"

namespace zq417 {
namespace {

using teste::Bytes;

// Views the first six bytes of a literal, without its terminating NUL. The text must have at least
// six characters, since nothing checks the length here.
std::span<const std::uint8_t, 6> Seis(const char* texto) {
  return std::span<const std::uint8_t, 6>(reinterpret_cast<const std::uint8_t*>(texto), 6);
}

TEST(Catalogo, EtiquetaEncontraSoOsTresModelosByteAByte) {
  const struct {
    const char* resposta;
    std::int32_t codigo;  // 0: no row
  } casos[] = {
      {":20001", 20001}, {":20002", 20002}, {":20003", 20003}, {":20004", 0},
      {":2000 ", 0},     {"20001:", 0},     {":20001", 20001}, {": 2000", 0},
  };
  for (const auto& c : casos) {
    const ModeloImpressora* m = ModeloPorEtiqueta(Seis(c.resposta));
    // A null result counts as 0, so one comparison covers both found and refused tags.
    EXPECT_EQ(m ? m->Codigo : 0, c.codigo) << c.resposta;
  }
  EXPECT_EQ(ModeloPorCodigo(20003)->Nome, "ZQ417 ETH");
  EXPECT_EQ(ModeloPorCodigo(20004), nullptr);
  EXPECT_EQ(ModeloPorCodigo(0), nullptr);
}

TEST(PreparaImagem, BlocosEPreenchimentoComZeros) {
  const struct {
    std::uint32_t tamanho;
    std::int32_t blocos;
  } casos[] = {{1, 1}, {1024, 1}, {1025, 2}, {2048, 2}, {2049, 3}, {TamBufFirmware, 1024}};
  for (const auto& c : casos) {
    // The nonzero filler lets image bytes be told from the zero fill.
    ImagemFirmware img{Bytes(c.tamanho, 0xAB)};
    const auto prep = PreparaImagem(img);
    EXPECT_EQ(prep.TotalBlocos, c.blocos) << c.tamanho;
    const auto ultimo = prep.Bloco(prep.TotalBlocos - 1);
    // Image bytes in the last block: 1025 leaves 1025 - 1024 = 1, so 1023 zeros must follow; 2048
    // leaves 1024, so no fill.
    const std::uint32_t naImagem = c.tamanho - TamBloco * (c.blocos - 1);
    for (std::uint32_t i = 0; i < TamBloco; ++i)
      ASSERT_EQ(ultimo[i], i < naImagem ? 0xAB : 0) << c.tamanho << " byte " << i;
  }
}

TEST(PreparaImagem, SomaDezesseisBitsDaVoltaSemCarry) {
  // 300 bytes of 0xFF add up to 76500, which is 10964 modulo 65536.
  EXPECT_EQ(PreparaImagem(ImagemFirmware{Bytes(300, 0xFF)}).SomaFirmware, 10964);
  // 257 * 255 is 65535, the largest sum that does not wrap; above, adding the carry back would
  // give 10965.
  EXPECT_EQ(PreparaImagem(ImagemFirmware{Bytes(257, 0xFF)}).SomaFirmware, 257 * 255);
  EXPECT_THROW(PreparaImagem(ImagemFirmware{}), std::length_error);
  // One byte past the largest size accepted above, which fills 1024 blocks.
  EXPECT_THROW(PreparaImagem(ImagemFirmware{Bytes(TamBufFirmware + 1)}), std::length_error);
}

}  // namespace
}  // namespace zq417
