// The console put back as the program found it when Ctrl-C ends the program: code pages and
// output mode. Needs a console of its own, so it is no CTest test: the Wine tests run it
// on a terminal (under script), and the console's own events reach it.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>

#include "common/Sistema.h"

namespace zq417 {
namespace {

std::atomic<bool> sinalRecebido{false};

// Stands for the system's handler, which would end the program: the program's own comes first.
BOOL WINAPI FimDoPrograma(DWORD) {
  sinalRecebido = true;
  return TRUE;
}

struct EstadoConsole {
  UINT paginaSaida, paginaEntrada;
  DWORD modo;
  bool operator==(const EstadoConsole&) const = default;
  friend std::ostream& operator<<(std::ostream& saida, const EstadoConsole& e) {
    return saida << "saída " << e.paginaSaida << ", entrada " << e.paginaEntrada << ", modo 0x"
                 << std::hex << e.modo << std::dec;
  }
};

EstadoConsole Estado(HANDLE console) {
  EstadoConsole estado{::GetConsoleOutputCP(), ::GetConsoleCP(), 0};
  ::GetConsoleMode(console, &estado.modo);
  return estado;
}

TEST(Console, CtrlCDeixaComoEstava) {
  const HANDLE saida = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD modo = 0;
  ASSERT_TRUE(::GetConsoleMode(saida, &modo)) << "run on a console";
  ASSERT_TRUE(::SetConsoleCtrlHandler(FimDoPrograma, TRUE));
  // What a technician's cmd.exe could have: other code pages, no control sequences.
  ::SetConsoleOutputCP(850);
  ::SetConsoleCP(437);
  ::SetConsoleMode(saida, modo & ~DWORD{ENABLE_VIRTUAL_TERMINAL_PROCESSING});
  const EstadoConsole antes = Estado(saida);

  PreparaConsole();
  const EstadoConsole preparado = Estado(saida);
  EXPECT_EQ(preparado.paginaSaida, UINT{CP_UTF8});
  EXPECT_EQ(preparado.paginaEntrada, UINT{CP_UTF8});
  EXPECT_NE(preparado.modo & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);

  // Ctrl-C reaches every handler of the console's programs on a thread of its own. (Wine cannot
  // send Ctrl-Break to a console's programs this way.)
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
  for (int i = 0; i < 500 && !sinalRecebido; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(sinalRecebido);
  EXPECT_EQ(Estado(saida), antes);
}

}  // namespace
}  // namespace zq417
