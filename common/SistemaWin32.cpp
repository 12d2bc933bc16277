#include <windows.h>

#include <io.h>
#include <timeapi.h>

#include <array>
#include <atomic>
#include <cstdlib>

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

std::function<void(PedidoDeParada)>& AvisoInterrupcao() {
  static std::function<void(PedidoDeParada)> aviso;
  return aviso;
}

// On a thread the system starts for the console's event.
BOOL WINAPI TrataControle(DWORD evento) {
  switch (evento) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      AvisoInterrupcao()(PedidoDeParada::Interrupcao);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends as soon as this returns, whatever it returns: it does not return. The
      // program goes on until it ends by itself, or the system ends it after its grace time.
      AvisoInterrupcao()(PedidoDeParada::FimDoConsole);
      for (;;) ::Sleep(INFINITE);
    default:
      return FALSE;
  }
}

HANDLE Console(std::FILE* saida) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(saida)));
}

// The console as the program found it: code pages and the output modes it changes. The console
// belongs to the cmd.exe the program was started from, and outlives it: what is changed here and
// not put back would stay for every later program there.
struct ModoEncontrado {
  HANDLE h;
  DWORD modo;
};
struct ConsoleEncontrado {
  UINT paginaSaida = 0, paginaEntrada = 0;  // 0: no console
  std::array<ModoEncontrado, 2> modos{};    // standard output and error, where each is a console
  std::size_t quantosModos = 0;
};
ConsoleEncontrado encontrado;
std::atomic<bool> consoleMudado{false};

// Once, from whichever comes first: the program's end or a Ctrl-C.
void RestauraConsole() {
  if (!consoleMudado.exchange(false)) return;
  // In reverse: where output and error are the same console, the first mode saved is the one found.
  for (std::size_t i = encontrado.quantosModos; i-- > 0;)
    ::SetConsoleMode(encontrado.modos[i].h, encontrado.modos[i].modo);
  if (encontrado.paginaSaida != 0) ::SetConsoleOutputCP(encontrado.paginaSaida);
  if (encontrado.paginaEntrada != 0) ::SetConsoleCP(encontrado.paginaEntrada);
}

// Ctrl-C, Ctrl-Break or the console closing: the console is put back, and the next handler (in
// the end the system's, which ends the program) does the rest.
BOOL WINAPI AoSinalDoConsole(DWORD) {
  RestauraConsole();
  return FALSE;
}

}  // namespace

void AumentaLimiteArquivos() {
  // Windows sets no small limit on sockets per process.
}

std::optional<Descritores> DescritoresDoProcesso() {
  return std::nullopt;
}

void PreparaConsole() {
  encontrado.paginaSaida = ::GetConsoleOutputCP();
  encontrado.paginaEntrada = ::GetConsoleCP();
  // Control sequences for the progress line, where the console takes them.
  for (const DWORD padrao : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE h = ::GetStdHandle(padrao);
    DWORD modo = 0;
    if (h == nullptr || h == INVALID_HANDLE_VALUE || !::GetConsoleMode(h, &modo)) continue;
    encontrado.modos[encontrado.quantosModos++] = {h, modo};
    ::SetConsoleMode(h, modo | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
  if (encontrado.paginaSaida == 0 && encontrado.quantosModos == 0) return;  // no console
  ::SetConsoleOutputCP(CP_UTF8);
  ::SetConsoleCP(CP_UTF8);
  consoleMudado = true;
  std::atexit(RestauraConsole);
  ::SetConsoleCtrlHandler(AoSinalDoConsole, TRUE);
}

bool EhTerminal(std::FILE* saida) {
  DWORD modo = 0;
  return ::GetConsoleMode(Console(saida), &modo) != 0;
}

bool TerminalApagaLinha(std::FILE* saida) {
  // PreparaConsole asked for control sequences; a console that refused would print them.
  DWORD modo = 0;
  return ::GetConsoleMode(Console(saida), &modo) != 0 &&
         (modo & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int LarguraDoTerminal(std::FILE* saida) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(Console(saida), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

void DesviaInterrupcao(std::function<void(PedidoDeParada)> aviso) {
  AvisoInterrupcao() = std::move(aviso);
  ::SetConsoleCtrlHandler(TrataControle, TRUE);
}

void EncerraJa(int codigo) {
  std::fflush(stdout);
  std::fflush(stderr);
  RestauraConsole();
  ::ExitProcess(static_cast<UINT>(codigo));
}

void Dorme(std::chrono::milliseconds duracao) {
  // Sleep itself: the C++ library's sleep rounds each wait up by a further millisecond.
  ::Sleep(static_cast<DWORD>(duracao.count()));
}

}  // namespace zq417
