// The command line's own words about its arguments, in Brazilian Portuguese: the argument parser's
// errors told again, and its help's labels.
#pragma once

#include <string>

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace zq417::cli {

// An argument parser's error message in Portuguese, what the user typed quoted safely. A message
// of a kind not known here is kept, quoted, after "uso incorreto: ".
std::string TraduzErroDeUso(const std::string& mensagem);

// The help's labels and the help option in Portuguese, and the parser's errors through
// TraduzErroDeUso, for `app` and the subcommands added after.
void FalaPortugues(CLI::App& app);
// A whole number of at least `minimo`, with no ceiling of its own.
CLI::Validator PeloMenos(int minimo);
// The subcommands under the heading "Comandos"; after they have all been added.
void AgrupaComandos(CLI::App& app);

}  // namespace zq417::cli
