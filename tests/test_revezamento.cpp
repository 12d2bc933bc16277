// Taking turns on the event loop: every printer's stage runs once, in order, never more at once
// than allowed, and a stage that ends at once hands its place on through the loop, so ten thousand
// of them (printers whose image is missing) run one after another, never one inside another.
#include <gtest/gtest.h>

#include <algorithm>
#include <asio/post.hpp>
#include <numeric>

#include "cli/Revezamento.h"

namespace zq417::cli {
namespace {

TEST(Revezamento, PassaAVezPeloLaco) {
  for (const std::size_t simultaneas : {std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(simultaneas);
    asio::io_context contexto(1);
    Revezamento revezamento(contexto);
    std::vector<std::size_t> fila(10000);
    std::iota(fila.begin(), fila.end(), 0);
    std::vector<std::size_t> vistas;
    int profundidade = 0, maiorProfundidade = 0;
    std::size_t maisEmCurso = 0;
    revezamento.Roda(fila, simultaneas, [&](std::size_t i) {
      maiorProfundidade = std::max(maiorProfundidade, ++profundidade);
      maisEmCurso = std::max(maisEmCurso, revezamento.EmCurso());
      vistas.push_back(i);
      if (i % 2 == 0)
        revezamento.Libera();  // over at once, as for a missing image
      else
        asio::post(contexto, [&revezamento] { revezamento.Libera(); });  // over later
      --profundidade;
    });
    EXPECT_EQ(vistas, fila);
    EXPECT_EQ(maiorProfundidade, 1) << "a stage started from inside another";
    EXPECT_EQ(maisEmCurso, simultaneas);
    EXPECT_EQ(revezamento.EmCurso(), 0u);
  }
}

}  // namespace
}  // namespace zq417::cli
