#include <windows.h>

#include <io.h>
#include <timeapi.h>

#include "Sistema.h"

namespace zq417 {

namespace {

// Windows 11 may stop honouring a process's 1 ms timer while its windows are hidden or covered,
// and the protocol's pauses would stretch again. The process asks to be left out of that. The
// call is looked up, not linked: Windows 7 has none, and the program must still start there.
// Systems before Windows 11 refuse the flag (Wine too, with error 1): that is harmless.
void TimerFinoMesmoEncoberto() {
  using SetProcessInformationFn = decltype(&::SetProcessInformation);
  const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  const FARPROC endereco =
      kernel32 != nullptr ? ::GetProcAddress(kernel32, "SetProcessInformation") : nullptr;
  if (endereco == nullptr) return;
  const auto funcao = reinterpret_cast<SetProcessInformationFn>(
      reinterpret_cast<void (*)()>(endereco));  // through void(*)(): any function type
  PROCESS_POWER_THROTTLING_STATE estado{};
  estado.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
  estado.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
  estado.StateMask = 0;  // this one throttling off
  funcao(::GetCurrentProcess(), ProcessPowerThrottling, &estado, sizeof estado);
}

// Windows wakes sleepers on its timer tick, 15.6 ms unless a program asks for finer: a block's
// 50 ms pause could last 62 ms, once per block. The process asks for 1 ms for as long as it runs.
struct TimerFino {
  TimerFino() {
    ::timeBeginPeriod(1);
    TimerFinoMesmoEncoberto();
  }
  ~TimerFino() { ::timeEndPeriod(1); }
};
const TimerFino timerFino;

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

void Dorme(std::chrono::milliseconds duracao) {
  // Sleep itself: the C++ library's sleep rounds each wait up by a further millisecond.
  ::Sleep(static_cast<DWORD>(duracao.count()));
}

}  // namespace zq417
