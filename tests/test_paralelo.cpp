// The command line's runner of many printers: every item runs once, on at most `jobs` threads,
// also when the system refuses threads.
#include <gtest/gtest.h>

#include <atomic>
#include <system_error>
#include <vector>

#include "cli/Paralelo.h"

namespace zq417::cli {
namespace {

TEST(ParaCada, CadaItemUmaVezMesmoSemFios) {
  const struct {
    const char* nome;
    int jobs;
    int fiosDoSistema;  // how many threads the system grants; -1: as many as asked
    std::size_t fiosEsperados;
  } casos[] = {
      {"todos os fios", 4, -1, 4},
      {"mais fios que itens", 64, -1, 10},
      {"o sistema dá dois", 8, 2, 2},
      {"o sistema não dá nenhum", 8, 0, 1},  // the calling thread does the work
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    int concedidos = 0;
    const CriaFio criaFio = [&](std::function<void()> corpo) {
      if (c.fiosDoSistema >= 0 && concedidos >= c.fiosDoSistema)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      ++concedidos;
      return std::thread(std::move(corpo));
    };
    std::vector<std::atomic<int>> vezes(10);
    const std::size_t fios = ParaCada(
        vezes.size(), c.jobs, [&](std::size_t i) { ++vezes[i]; }, criaFio);
    EXPECT_EQ(fios, c.fiosEsperados);
    for (std::size_t i = 0; i < vezes.size(); ++i) EXPECT_EQ(vezes[i].load(), 1) << i;
  }
}

}  // namespace
}  // namespace zq417::cli
