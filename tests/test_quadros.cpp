// The packets the updater sends and the replies it judges, against the bytes known to go on the
// wire.
#include <gtest/gtest.h>

#include "protocol/Catalogo.h"
#include "protocol/Leitura.h"
#include "protocol/Quadros.h"
#include "tests/apoio/PortaFalsa.h"
#include "tests/standin/ImagensSubstitutas.h"

namespace zq417 {
namespace {

using teste::Bytes;

TEST(Quadros, ValoresConhecidosDosBlocos) {
  auto bloco = [](std::int32_t codigo, std::int32_t indice) {
    const auto prep =
        PreparaImagem(ImagemFirmware{teste::GeraImagemSubstituta(*ModeloPorCodigo(codigo))});
    Bytes quadro(TamQuadroBloco);
    MontaBloco(std::span<std::uint8_t, TamQuadroBloco>(quadro),
               indice < 0 ? prep.TotalBlocos - 1 : indice,
               prep.Bloco(indice < 0 ? prep.TotalBlocos - 1 : indice));
    return quadro;
  };
  const Bytes primeiro = bloco(20001, 0);
  EXPECT_EQ(Bytes(primeiro.begin(), primeiro.begin() + 7),
            (Bytes{0x01, 0x00, 0x00, 0xD6, 0x3B, 0x00, 0x20}));
  EXPECT_EQ(primeiro.back(), 0x8A);
  unsigned soma = 0;
  for (auto b : primeiro) soma += b;
  EXPECT_EQ(soma % 256, 0u);

  const Bytes ultimo = bloco(20003, -1);
  EXPECT_EQ(Bytes(ultimo.begin(), ultimo.begin() + 3), (Bytes{0x01, 0x01, 0x48}));
  EXPECT_TRUE(
      std::all_of(ultimo.begin() + 3 + 232, ultimo.end() - 1, [](auto b) { return b == 0; }));
}

TEST(Quadros, EntradaLevaADataEOXor) {
  Bytes quadro(TamEntrada);
  const Bytes zeros(TamDataImpr, 0);
  MontaEntrada(std::span<std::uint8_t, TamEntrada>(quadro),
               std::span<const std::uint8_t, TamDataImpr>(zeros));
  EXPECT_EQ(quadro.front(), 0x1C);
  EXPECT_EQ(quadro.back(), 0x96);

  const Bytes data = teste::BytesDe("01/02/2016 10:20:30");
  MontaEntrada(std::span<std::uint8_t, TamEntrada>(quadro),
               std::span<const std::uint8_t, TamDataImpr>(data));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), quadro.begin() + 3));
  EXPECT_EQ(XorDe(quadro), 0) << "the last byte makes the XOR of the whole packet zero";
}

TEST(Quadros, ClassificaAsRespostasPelosDoisPrimeirosBytes) {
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

  EXPECT_TRUE(RespostaPronto(teste::BytesDe("DEADBEEF")));
  EXPECT_TRUE(RespostaPronto(teste::BytesDe("DEADBEEF\r\n")));
  EXPECT_FALSE(RespostaPronto(teste::BytesDe("xDEADBEEF")));
  EXPECT_FALSE(RespostaPronto(teste::BytesDe("DEADBEE")));
  EXPECT_FALSE(RespostaPronto(teste::BytesDe("deadbeef")));
}

// The bytes a read gathered, judged as the ready text: it counts only at the very start of a
// reply, as on a serial line. Bytes that begin with it give its eight bytes, and what follows them
// is the next read's; bytes that may still become it wait for the rest; any others are a whole
// reply that is not the ready text, all of them taken.
TEST(RespostaInteira, TextoProntoSoNoInicioDaResposta) {
  const struct {
    const char* recebidos;
    std::optional<std::string> resposta;  // nothing: not whole yet
    std::size_t consumidos;
  } casos[] = {
      {"", std::nullopt, 0},           {"D", std::nullopt, 0},
      {"DEADBEE", std::nullopt, 0},    {"DEADBEEF", "DEADBEEF", 8},
      {"DEADBEEF\r\n", "DEADBEEF", 8}, {"DEADBEEFzz", "DEADBEEF", 8},
      {"XDEADBEEF", "XDEADBEEF", 9},   {"xyDEAD", "xyDEAD", 6},
      {"DEADX", "DEADX", 5},           {"\x15\x04", "\x15\x04", 2},
      {"deadbeef", "deadbeef", 8},     {"\r\nDEADBEEF", "\r\nDEADBEEF", 10},
  };
  const Leitura pronto = Leitura::Pronto(std::chrono::seconds(1));
  for (const auto& c : casos) {
    SCOPED_TRACE(c.recebidos);
    const Bytes recebidos = teste::BytesDe(c.recebidos);
    const auto r = RespostaInteira(pronto, recebidos);
    ASSERT_EQ(r.has_value(), c.resposta.has_value());
    if (!r) continue;
    EXPECT_EQ(r->data(), recebidos.data()) << "the reply begins where the bytes do";
    EXPECT_EQ(Bytes(r->begin(), r->end()), teste::BytesDe(*c.resposta));
    EXPECT_EQ(FimDaResposta(pronto, recebidos, *r), c.consumidos);
    EXPECT_EQ(RespostaPronto(*r), *c.resposta == "DEADBEEF");
  }
}

}  // namespace
}  // namespace zq417
