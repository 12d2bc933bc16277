// Running one row of a table alone, by hand: ZQ417_LINHA names it (a part of its name).
#pragma once

#include <cstdlib>
#include <string>

namespace zq417::teste {

// Whether the run named `nome` is to be run: all of them, or those whose name holds ZQ417_LINHA.
inline bool Escolhida(const std::string& nome) {
  const char* filtro = std::getenv("ZQ417_LINHA");
  return filtro == nullptr || *filtro == '\0' || nome.find(filtro) != std::string::npos;
}

}  // namespace zq417::teste
