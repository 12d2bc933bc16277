/*
 * Prints escaped lines to standard output if a switch read once, at construction, is on; each is
 * flushed at once, as output to a pipe would otherwise wait in a buffer.
 */
#include "Relatorio.h"

#include <cstdio>
#include <cstdlib>

namespace zq417::win32 {

Relatorio::Relatorio() {
  const char* valor = std::getenv("ZQ417_RELATORIO");
  ativo_ = valor != nullptr && std::string_view(valor) == "1";
}

void Relatorio::Linha(std::string_view texto) const {
  if (!ativo_) return;
  std::string linha;
  for (const char c : texto) {
    if (c == '\r')
      linha += "\\r";
    else if (c == '\n')
      linha += "\\n";
    else
      linha += c;
  }
  linha += '\n';
  std::fwrite(linha.data(), 1, linha.size(), stdout);
  std::fflush(stdout);
}

}  // namespace zq417::win32
