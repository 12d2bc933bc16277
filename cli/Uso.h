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

// The help in Portuguese (labels, the help option, and each option shown by its name and value
// alone, without the parser's own notation), and the parser's errors through TraduzErroDeUso, for
// `app` and the subcommands added after.
void FalaPortugues(CLI::App& app);
// A whole number of at least `minimo`, with no ceiling of its own.
CLI::Validator PeloMenos(int minimo);
// The subcommands under the heading "Comandos"; after they have all been added.
void AgrupaComandos(CLI::App& app);

// A subcommand the program does not have, or an option before any, said so before the parser
// would (it would only say that a subcommand is missing): the message, or empty when `argumento`
// (the first on the command line) is fine.
std::string ArgumentoDesconhecido(const CLI::App& app, const std::string& argumento);

// An error of the program, on standard error, with the same "zq417: " as the parser's.
void Erro(const std::string& texto);

}  // namespace zq417::cli
