// What the programs ask of the operating system beyond the printer link; one file per platform.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>

namespace zq417 {

// Raises the limit of open files to the most the system allows: a fleet keeps one connection
// per printer open, on the updater's side and on the emulator's.
void AumentaLimiteArquivos();

// The process's limit of open files (its soft limit; sockets count too) and how many it has open
// now. Empty where the system sets no such limit per process: Windows counts sockets against none.
struct Descritores {
  std::size_t limite;
  std::size_t abertos;
};
std::optional<Descritores> DescritoresDoProcesso();

// Makes the console show the program's UTF-8 output as written ("Versão", not "VersÃ£o") and
// take the progress line's control sequences. The console is put back as it was found when the
// program ends, by Ctrl-C too: later programs in the same console are unaffected.
void PreparaConsole();

// Whether `saida` is an interactive terminal (a console), not a file or a pipe.
bool EhTerminal(std::FILE* saida);
// Whether that terminal takes the control sequences that erase to the end of the line and move the
// cursor up.
bool TerminalApagaLinha(std::FILE* saida);
// The width of that terminal in characters; 0 when it is no terminal or does not say.
int LarguraDoTerminal(std::FILE* saida);

// What the system asks of the program when it wants it to stop.
enum class PedidoDeParada {
  Interrupcao,  // Ctrl+C (SIGINT), Ctrl+Break: the user at the keyboard
  // SIGTERM, SIGHUP, SIGQUIT: a service stop, an orchestrator's time-out, a logout, the terminal
  // gone. Whoever sent it may follow it with SIGKILL, which nothing can refuse.
  Termino,
  // Windows: the console window closes, the user signs out or the system shuts down. The system
  // ends the process once its grace time is over (about 5 s for a console closing), whatever the
  // program does.
  FimDoConsole,
};

// From now on none of those requests ends the program: `aviso` runs instead, once per request, on
// a thread that is not the program's own, and must not block. Where the system ends the process
// anyway after its grace time (FimDoConsole), the program runs on until it ends by itself or the
// system ends it. A write to a pipe whose reader has gone fails instead of ending the program.
// Called once, before the program starts any thread of its own.
void DesviaInterrupcao(std::function<void(PedidoDeParada)> aviso);

// Ends the process at once with `codigo`, from any thread: what is written is flushed and the
// console put back as it was found. For a program that has nothing under way.
[[noreturn]] void EncerraJa(int codigo);

// Blocks the calling thread for `duracao`, overshooting as little as the system allows: the
// protocol's pauses are many and short.
void Dorme(std::chrono::milliseconds duracao);

}  // namespace zq417
