// The packets the updater sends and the replies it judges, against the bytes known to go on the
// wire.
#include <gtest/gtest.h>

#include "protocol/Catalogo.h"
#include "protocol/Pacotes.h"
#include "tests/apoio/PortaFalsa.h"
#include "tests/standin/ImagensSubstitutas.h"

namespace zq417 {
namespace {

using teste::Bytes;

TEST(Pacotes, ValoresConhecidosDosBlocos) {
  // A negative index asks for the image's last block, so the caller need not know how many blocks
  // a model has.
  auto bloco = [](std::int32_t codigo, std::int32_t indice) {
    const auto prep =
        PreparaImagem(ImagemFirmware{teste::GeraImagemSubstituta(*ModeloPorCodigo(codigo))});
    Bytes pacote(TamPacoteBloco);
    MontaBloco(std::span<std::uint8_t, TamPacoteBloco>(pacote),
               indice < 0 ? prep.TotalBlocos - 1 : indice,
               prep.Bloco(indice < 0 ? prep.TotalBlocos - 1 : indice));
    return pacote;
  };
  const Bytes primeiro = bloco(20001, 0);
  EXPECT_EQ(Bytes(primeiro.begin(), primeiro.begin() + 7),
            (Bytes{0x01, 0x00, 0x00, 0xD6, 0x3B, 0x00, 0x20}));
  EXPECT_EQ(primeiro.back(), 0x8A);
  // The closing byte is whatever brings the sum of the whole packet to a multiple of 256.
  unsigned soma = 0;
  for (auto b : primeiro) soma += b;
  EXPECT_EQ(soma % 256, 0u);

  const Bytes ultimo = bloco(20003, -1);
  // The index goes high byte first: 0x01 0x48 is 328, the last of 329 blocks. At most 232 of its
  // data bytes come from the image, and the rest up to the checksum must be zero.
  EXPECT_EQ(Bytes(ultimo.begin(), ultimo.begin() + 3), (Bytes{0x01, 0x01, 0x48}));
  EXPECT_TRUE(
      std::all_of(ultimo.begin() + 3 + 232, ultimo.end() - 1, [](auto b) { return b == 0; }));
}

TEST(Pacotes, EntradaLevaADataEOXor) {
  Bytes pacote(TamEntrada);
  const Bytes zeros(TamDataImpr, 0);
  MontaEntrada(std::span<std::uint8_t, TamEntrada>(pacote),
               std::span<const std::uint8_t, TamDataImpr>(zeros));
  // With a zero date only the three leading bytes count: 0x1C ^ 0x4D ^ 0xC7 = 0x96, the closing
  // byte.
  EXPECT_EQ(pacote.front(), 0x1C);
  EXPECT_EQ(pacote.back(), 0x96);

  const Bytes data = teste::BytesDe("01/02/2016 10:20:30");
  MontaEntrada(std::span<std::uint8_t, TamEntrada>(pacote),
               std::span<const std::uint8_t, TamDataImpr>(data));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), pacote.begin() + 3));
  EXPECT_EQ(XorDe(pacote), 0) << "the last byte makes the XOR of the whole packet zero";
}

// Bytes after the second are ignored, and a single 0x06 is too short to be an acceptance. The pair
// 0x39 0x39 is the text "99", which must not pass for a code.
TEST(Pacotes, ClassificaAsRespostasPelosDoisPrimeirosBytes) {
  const struct {
    Bytes resposta;
    CodigoResposta codigo;
  } casos[] = {
      {{0x06, 0x00}, CodigoResposta::Aceito},     {{0x06, 0x00, 0x15}, CodigoResposta::Aceito},
      {{0x15, 0x01}, CodigoResposta::Reenviar01}, {{0x15, 0x02}, CodigoResposta::Reenviar02},
      {{0x15, 0x03}, CodigoResposta::Reiniciar},  {{0x15, 0x04}, CodigoResposta::Recusado},
      {{0x15, 0x05}, CodigoResposta::Reenviar05}, {{0x15, 0x06}, CodigoResposta::Outro},
      {{0x06, 0x01}, CodigoResposta::Outro},      {{0x00, 0x06}, CodigoResposta::Outro},
      {{0x39, 0x39}, CodigoResposta::Outro},      {{0x06}, CodigoResposta::Outro},
  };
  for (const auto& c : casos) EXPECT_EQ(ClassificaResposta(c.resposta), c.codigo);

  // The ready text must open the reply, whole and in capitals; what follows it does not matter.
  EXPECT_TRUE(RespostaPronto(teste::BytesDe("DEADBEEF")));
  EXPECT_TRUE(RespostaPronto(teste::BytesDe("DEADBEEF\r\n")));
  EXPECT_FALSE(RespostaPronto(teste::BytesDe("xDEADBEEF")));
  EXPECT_FALSE(RespostaPronto(teste::BytesDe("DEADBEE")));
  EXPECT_FALSE(RespostaPronto(teste::BytesDe("deadbeef")));
}

}  // namespace
}  // namespace zq417
