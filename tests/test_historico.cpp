// The history's own text: reading a file that a power cut or a hand left damaged, the UTC times
// it writes, and the dates --since takes.
#include <gtest/gtest.h>

#include "cli/ListaHistorico.h"
#include "update/Historico.h"

namespace zq417 {
namespace {

TEST(Historico, LinhasDanificadasIgnoradasComAviso) {
  const struct {
    const char* nome;
    std::string texto;
    std::vector<int> registros;  // the "n" of each record read
    std::vector<std::string> avisos;
  } casos[] = {
      {"vazio", "", {}, {}},
      {"inteiras", "{\"n\":1}\n{\"n\":2}\n", {1, 2}, {}},
      {"fim de linha do Windows e linhas em branco",
       "{\"n\":1}\r\n\n  \n{\"n\":2}\r\n",
       {1, 2},
       {}},
      {"última cortada",
       "{\"n\":1}\n{\"n\":2,\"ti",
       {1},
       {"a última linha do histórico (2) está incompleta, de uma gravação interrompida, e foi "
        "ignorada"}},
      {"cortada e depois outra",
       "{\"n\":1}\n{\"n\":2,\"ti\n{\"n\":3}\n",
       {1, 3},
       {"a linha 2 do histórico não é um registro legível e foi ignorada"}},
      {"inteira sem fim de linha", "{\"n\":1}", {1}, {}},
      {"não é um objeto",
       "[1]\n\"texto\"\n{\"n\":3}\n",
       {3},
       {"a linha 1 do histórico não é um registro legível e foi ignorada",
        "a linha 2 do histórico não é um registro legível e foi ignorada"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const LeituraHistorico leitura = InterpretaHistorico(c.texto);
    std::vector<int> lidos;
    for (const auto& r : leitura.registros) lidos.push_back(r["n"]);
    EXPECT_EQ(lidos, c.registros);
    EXPECT_EQ(leitura.avisos, c.avisos);
  }
}

TEST(Historico, HoraUtcEDatasDoPeriodo) {
  using namespace std::chrono;
  EXPECT_EQ(TextoUtc(system_clock::time_point{}), "1970-01-01T00:00:00Z");
  // 29 February 2028, 23:59:59, and a few milliseconds more: they are cut, not rounded.
  EXPECT_EQ(TextoUtc(system_clock::time_point{seconds{1835481599} + milliseconds{999}}),
            "2028-02-29T23:59:59Z");

  const struct {
    const char* texto;
    const char* inicio;  // empty: refused
  } datas[] = {{"2026-01-31", "2026-01-31T00:00:00Z"},
               {"2026-01-31T08:30", "2026-01-31T08:30:00Z"},
               {"2026-01-31T08:30:15Z", "2026-01-31T08:30:15Z"},
               {"2026-01-31 08:30", "2026-01-31T08:30:00Z"},
               {"31/01/2026", ""},
               {"2026-13-01", ""},
               {"2026-01-31T24:00", ""},
               {"ontem", ""},
               {"", ""}};
  for (const auto& d : datas) EXPECT_EQ(cli::InicioDoPeriodo(d.texto), d.inicio) << d.texto;
}

}  // namespace
}  // namespace zq417
