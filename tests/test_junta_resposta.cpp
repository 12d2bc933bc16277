// Gathering a network reply: handed over only whole, what came after it is the next read's start,
// a purge drops everything, and an area that fills up without a reply keeps only its last bytes.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "protocol/JuntaResposta.h"
#include "protocol/Quadros.h"

namespace zq417 {
namespace {

using Pedaco = std::vector<std::uint8_t>;  // bytes as they come
using namespace std::chrono_literals;

class Junta : public ::testing::Test {
 protected:
  // `pecas` received one after another; the reply once whole, or nothing.
  std::optional<Pedaco> Recebe(const Leitura& leitura, const std::vector<Pedaco>& pecas) {
    std::optional<Pedaco> inteira;
    if (auto r = junta.Comeca(leitura)) return Pedaco(r->begin(), r->end());
    for (const Pedaco& p : pecas) {
      EXPECT_FALSE(inteira) << "a piece received after the reply was whole";
      const auto livre = junta.Livre();
      EXPECT_GE(livre.size(), p.size());
      std::copy(p.begin(), p.end(), livre.begin());
      if (auto r = junta.Recebeu(p.size())) inteira = Pedaco(r->begin(), r->end());
    }
    return inteira;
  }

  std::array<std::uint8_t, 256> area{};
  JuntaResposta junta{area};
};

TEST_F(Junta, SoARespostaInteiraESoEla) {
  const struct {
    const char* nome;
    Leitura leitura;
    std::vector<Pedaco> pecas;
    std::optional<Pedaco> resposta;
  } casos[] = {
      {"código em dois pedaços", Leitura::Codigo(1s), {{0x15}, {0x04}}, Pedaco{0x15, 0x04}},
      {"só metade de um código", Leitura::Codigo(1s), {{0x06}}, std::nullopt},
      {"texto até o fim da linha",
       Leitura::Texto(31, 1s),
       {{'\r', ':', '0', '3'}, {'.', '1', '\r', 'x'}},
       Pedaco{':', '0', '3', '.', '1'}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(Recebe(c.leitura, c.pecas), c.resposta);
    junta.Descarta();
  }
}

TEST_F(Junta, OQueVemDepoisComecaALeituraSeguinteAteUmQuadro) {
  // The entry's answer and the ready text in one segment.
  Pedaco junto{0x06, 0x00};
  junto.insert(junto.end(), TextoPronto.begin(), TextoPronto.end());
  EXPECT_EQ(Recebe(Leitura::Codigo(1s), {junto}), (Pedaco{0x06, 0x00}));
  EXPECT_EQ(Recebe(Leitura::Pronto(1s), {}), Pedaco(TextoPronto.begin(), TextoPronto.end()));

  // The same again, but a packet goes between: nothing of it is left.
  EXPECT_EQ(Recebe(Leitura::Codigo(1s), {junto}), (Pedaco{0x06, 0x00}));
  EXPECT_EQ(junta.Descarta().size(), TextoPronto.size());
  EXPECT_EQ(Recebe(Leitura::Pronto(1s), {}), std::nullopt);
}

TEST_F(Junta, AreaCheiaGuardaSoOFim) {
  // A text longer than the area that never ends a line: the area fills up, and what it keeps is
  // the latest bytes, in order.
  ASSERT_FALSE(junta.Comeca(Leitura::Texto(1000, 1s)));
  std::size_t recebidos = 0;
  while (recebidos < area.size() + 10) {
    const auto livre = junta.Livre();
    ASSERT_FALSE(livre.empty());
    livre[0] = static_cast<std::uint8_t>('a' + recebidos % 26);
    ASSERT_FALSE(junta.Recebeu(1));
    ++recebidos;
  }
  const auto foram = junta.Descarta();
  ASSERT_LE(foram.size(), area.size());
  ASSERT_GE(foram.size(), TamGuardadoAoEncher);
  for (std::size_t i = 0; i < foram.size(); ++i)
    EXPECT_EQ(foram[i], 'a' + (recebidos - foram.size() + i) % 26) << i;
}

}  // namespace
}  // namespace zq417
