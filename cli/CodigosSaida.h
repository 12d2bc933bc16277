// The command line's exit codes; --help and the README list them. The codes of a printer's results
// come with the outcome table (update/Desfechos.h). With several printers the run exits with the
// most serious code among them (the order of Gravidade).
#pragma once

#include <initializer_list>

#include "update/Desfechos.h"

namespace zq417::cli {

inline constexpr int SaidaUso = 64;           // wrong arguments
inline constexpr int SaidaEntradaSaida = 74;  // the history file cannot be read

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
