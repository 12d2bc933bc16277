// One subcommand of zq417 (ports, identify, update, firmware, history): it adds itself and its
// options to the program's parser, and runs when it is the one given. Each lives in a file of its
// own, its options beside its code.
#pragma once

#include <memory>

namespace CLI {
class App;
}  // namespace CLI

namespace zq417::cli {

class Comando {
 public:
  virtual ~Comando() = default;
  // Adds the subcommand, with its options, to the program's parser.
  virtual void Registra(CLI::App& programa) = 0;
  // It was the subcommand given.
  virtual bool Escolhido() const = 0;
  // Runs it; the exit code.
  virtual int Executa() = 0;
};

std::unique_ptr<Comando> ComandoPortas();
std::unique_ptr<Comando> ComandoIdentificar();
std::unique_ptr<Comando> ComandoAtualizar();
std::unique_ptr<Comando> ComandoFirmware();
std::unique_ptr<Comando> ComandoHistorico();

}  // namespace zq417::cli
