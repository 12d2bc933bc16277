#include <windows.h>

#include <io.h>
#include <timeapi.h>

#include "Sistema.h"

namespace zq417 {

namespace {

// Windows wakes sleepers on its timer tick, 15.6 ms unless a program asks for finer: a block's
// 50 ms pause could last 62 ms, once per block. The process asks for 1 ms for as long as it runs.
struct TimerFino {
  TimerFino() { ::timeBeginPeriod(1); }
  ~TimerFino() { ::timeEndPeriod(1); }
};
const TimerFino timerFino;

std::function<void()>& AvisoInterrupcao() {
  static std::function<void()> aviso;
  return aviso;
}

// On a thread the system starts for the console's event.
BOOL WINAPI TrataControle(DWORD evento) {
  if (evento != CTRL_C_EVENT && evento != CTRL_BREAK_EVENT) return FALSE;
  AvisoInterrupcao()();
  return TRUE;
}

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

void DesviaInterrupcao(std::function<void()> aviso) {
  AvisoInterrupcao() = std::move(aviso);
  ::SetConsoleCtrlHandler(TrataControle, TRUE);
}

void Dorme(std::chrono::milliseconds duracao) {
  // Sleep itself: the C++ library's sleep rounds each wait up by a further millisecond.
  ::Sleep(static_cast<DWORD>(duracao.count()));
}

}  // namespace zq417
