#include <sys/resource.h>
#include <unistd.h>

#include <thread>

#include "Sistema.h"

namespace zq417 {

void AumentaLimiteArquivos() {
  rlimit limite{};
  if (::getrlimit(RLIMIT_NOFILE, &limite) == 0 && limite.rlim_cur < limite.rlim_max) {
    limite.rlim_cur = limite.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limite);
  }
}

void PreparaConsole() {
  // A POSIX terminal takes UTF-8 as it comes.
}

bool EhTerminal(std::FILE* saida) {
  return ::isatty(::fileno(saida)) != 0;
}

bool TerminalApagaLinha(std::FILE* saida) {
  return EhTerminal(saida);
}

void Dorme(std::chrono::milliseconds duracao) {
  std::this_thread::sleep_for(duracao);
}

}  // namespace zq417
