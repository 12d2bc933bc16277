// One serial read's outcome as a driver reports it, turned into the port's result: a time-out
// reported as an error is an empty read; every other failure is a lost device.
#include <gtest/gtest.h>

#include "link/LeituraSerial.h"

namespace zq417 {
namespace {

TEST(ResultadoLeitura, TempoEsgotadoComoErroEUmaLeituraVazia) {
  constexpr std::uint32_t Abortada = 995, Desligado = 1167, NaoPronto = 21, ComandoRuim = 22,
                          AcessoNegado = 5, FalhaGeral = 31;
  const struct {
    const char* nome;
    bool ok;
    std::uint32_t lidos, erro;
    bool presente;  // what the port's error state says, if it is asked
    int resultado;  // -1: device gone
    bool pergunta;  // whether the port's state was asked
  } casos[] = {
      {"bytes", true, 5, 0, true, 5, false},
      {"vazia", true, 0, 0, true, 0, true},
      {"vazia com o dispositivo desligado", true, 0, 0, false, -1, true},
      {"tempo esgotado como erro", false, 0, ErroTempoEsgotadoLeitura, true, 0, true},
      {"tempo esgotado com o dispositivo desligado", false, 0, ErroTempoEsgotadoLeitura, false, -1,
       true},
      {"tempo esgotado depois de alguns bytes", false, 3, ErroTempoEsgotadoLeitura, true, 3, false},
      {"operação abortada", false, 0, Abortada, true, -1, false},
      {"dispositivo desligado", false, 0, Desligado, true, -1, false},
      {"não pronto", false, 0, NaoPronto, true, -1, false},
      {"comando ruim", false, 0, ComandoRuim, true, -1, false},
      {"acesso negado", false, 0, AcessoNegado, true, -1, false},
      {"falha com bytes", false, 4, FalhaGeral, true, -1, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    int perguntas = 0;
    const int resultado = ResultadoLeitura(c.ok, c.lidos, c.erro, [&] {
      ++perguntas;
      return c.presente;
    });
    EXPECT_EQ(resultado, c.resultado);
    EXPECT_EQ(perguntas, c.pergunta ? 1 : 0);
  }
}

}  // namespace
}  // namespace zq417
