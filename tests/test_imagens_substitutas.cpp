// The stand-in images the tests use everywhere: they match every published figure of the real ones.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "protocol/Catalogo.h"
#include "protocol/Quadros.h"
#include "tests/apoio/PortaFalsa.h"
#include "tests/standin/ImagensSubstitutas.h"

namespace zq417 {
namespace {

using teste::Bytes;

// The published figures of the three images, checked on the stand-ins the tests use everywhere and
// on seeded ones, which must differ from them in their bytes only.
TEST(ImagensSubstitutas, BatemComTodasAsFigurasPublicadas) {
  const std::optional<std::uint32_t> sementes[] = {std::nullopt, 0u, 417u, 0xFFFFFFFFu};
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
    for (const auto& semente : sementes) {
      SCOPED_TRACE(semente ? "semente " + std::to_string(*semente) : "sem semente");
      const ModeloImpressora& m = *ModeloPorCodigo(c.codigo);
      const ImagemFirmware img{teste::GeraImagemSubstituta(m, semente)};
      ASSERT_EQ(img.Tamanho(), m.Tamanho);
      auto palavra = [&](int i) {
        return std::uint32_t{img.Dados[4 * i]} | std::uint32_t{img.Dados[4 * i + 1]} << 8 |
               std::uint32_t{img.Dados[4 * i + 2]} << 16 |
               std::uint32_t{img.Dados[4 * i + 3]} << 24;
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
      // Block 0's packet keeps its published check byte, where one is published.
      for (const auto& f : teste::FigurasPublicadas) {
        if (f.Codigo != c.codigo || f.VerificacaoBloco0 < 0) continue;
        Bytes quadro(TamQuadroBloco);
        MontaBloco(std::span<std::uint8_t, TamQuadroBloco>(quadro), 0, prep.Bloco(0));
        EXPECT_EQ(quadro.back(), f.VerificacaoBloco0);
      }

      // Nothing but the image and zeros enters the blocks: a second preparation is identical.
      const auto outra = PreparaImagem(img);
      EXPECT_TRUE(std::equal(prep.BufFirmware.get(), prep.BufFirmware.get() + TamBufFirmware,
                             outra.BufFirmware.get()));
    }
  }
  EXPECT_NE(teste::GeraImagemSubstituta(*ModeloPorCodigo(20001)),
            teste::GeraImagemSubstituta(*ModeloPorCodigo(20002)));

  // Every seed makes other bytes than the stand-ins and than every other seed, for every model.
  for (const auto& m : CatalogoFirmware) {
    std::vector<Bytes> imagens;
    for (const auto& semente : sementes) imagens.push_back(teste::GeraImagemSubstituta(m, semente));
    for (std::size_t i = 0; i < imagens.size(); ++i)
      for (std::size_t j = i + 1; j < imagens.size(); ++j)
        EXPECT_NE(imagens[i], imagens[j]) << m.Codigo << ": " << i << " e " << j;
  }
}

}  // namespace
}  // namespace zq417
