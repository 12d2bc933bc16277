// The command line's exit codes; --help and the README list them. With several printers the run
// exits with the most serious code among them (the order of Gravidade).
#pragma once

#include <initializer_list>

namespace zq417::cli {

inline constexpr int SaidaSucesso = 0;            // identified; updated
inline constexpr int SaidaNaoIdentificada = 2;    // not found, not identified
inline constexpr int SaidaJaAtualizada = 3;       // up to date: nothing sent
inline constexpr int SaidaEmModoAtualizacao = 4;  // failed after the printer entered update mode
inline constexpr int SaidaNaoAtualizada = 5;      // failed or refused before: printer untouched
inline constexpr int SaidaVerificacao = 6;        // updated, but --verify did not see the new date
inline constexpr int SaidaUso = 64;               // wrong arguments
inline constexpr int SaidaImagem = 65;            // firmware image missing or wrong

// From the most serious down.
inline constexpr std::initializer_list<int> Gravidade = {
    SaidaEmModoAtualizacao, SaidaVerificacao,  SaidaImagem, SaidaNaoAtualizada,
    SaidaNaoIdentificada,   SaidaJaAtualizada, SaidaSucesso};

inline int MaisGrave(int a, int b) {
  for (const int c : Gravidade)
    if (a == c || b == c) return c;
  return a;
}

}  // namespace zq417::cli
