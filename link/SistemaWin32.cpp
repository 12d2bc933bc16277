#include <windows.h>

#include <io.h>

#include "Sistema.h"

namespace zq417 {

namespace {

HANDLE Console(std::FILE* saida) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(saida)));
}

}  // namespace

void AumentaLimiteArquivos() {
  // Windows sets no small limit on sockets per process.
}

void PreparaConsole() {
  ::SetConsoleOutputCP(CP_UTF8);
  ::SetConsoleCP(CP_UTF8);
}

bool EhTerminal(std::FILE* saida) {
  DWORD modo = 0;
  return ::GetConsoleMode(Console(saida), &modo) != 0;
}

bool TerminalApagaLinha(std::FILE* saida) {
  // A console that cannot be told to take control sequences would print them.
  const HANDLE h = Console(saida);
  DWORD modo = 0;
  if (!::GetConsoleMode(h, &modo)) return false;
  return (modo & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         ::SetConsoleMode(h, modo | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace zq417
