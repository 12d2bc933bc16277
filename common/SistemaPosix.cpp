#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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

std::optional<Descritores> DescritoresDoProcesso() {
  rlimit limite{};
  if (::getrlimit(RLIMIT_NOFILE, &limite) != 0 || limite.rlim_cur == RLIM_INFINITY)
    return std::nullopt;
  // Each number below the limit asked whether it is open: a few thousand quick calls, on any
  // POSIX system, with or without /proc. Past 65536 nobody keeps descriptors it forgot.
  const rlim_t ate = std::min<rlim_t>(limite.rlim_cur, 65536);
  std::size_t abertos = 0;
  for (rlim_t fd = 0; fd < ate; ++fd)
    if (::fcntl(static_cast<int>(fd), F_GETFD) != -1) ++abertos;
  return Descritores{static_cast<std::size_t>(limite.rlim_cur), abertos};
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

int LarguraDoTerminal(std::FILE* saida) {
  winsize tamanho{};
  if (!EhTerminal(saida) || ::ioctl(::fileno(saida), TIOCGWINSZ, &tamanho) != 0) return 0;
  return tamanho.ws_col;
}

void DesviaInterrupcao(std::function<void(PedidoDeParada)> aviso) {
  // A pipe whose reader went away (zq417 ... | head) must not end a transfer: the write fails.
  ::signal(SIGPIPE, SIG_IGN);
  // Blocked in this thread, and so in every thread started after it; one thread of its own takes
  // them, where anything may be done, unlike in a signal handler.
  sigset_t sinais;
  ::sigemptyset(&sinais);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaddset(&sinais, s);
  ::pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
  std::thread([sinais, aviso = std::move(aviso)] {
    for (;;) {
      int sinal = 0;
      if (::sigwait(&sinais, &sinal) != 0) continue;
      aviso(sinal == SIGINT ? PedidoDeParada::Interrupcao : PedidoDeParada::Termino);
    }
  }).detach();
}

void EncerraJa(int codigo) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(codigo);
}

void Dorme(std::chrono::milliseconds duracao) {
  std::this_thread::sleep_for(duracao);
}

}  // namespace zq417
