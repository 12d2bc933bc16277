/*
 * Rewords the argument parser's English errors and help in Portuguese. FalaPortugues installs the
 * formatter, its labels and a failure handler that sends parse errors through TraduzErroDeUso,
 * which tries an ordered table of patterns. PeloMenos words its refusals in English to fit those
 * patterns, so the two texts must change together. Subcommands copy the app's settings when they
 * are created, so FalaPortugues runs before they are added, while AgrupaComandos and
 * ArgumentoDesconhecido walk the registered ones and run after.
 */
#include "Uso.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <regex>

#include "common/Citacao.h"

namespace zq417::cli {

namespace {

struct Traducao {
  std::regex padrao;
  // The Portuguese text; $1, $2... are the pattern's parts, quoted.
  const char* texto;
};

// The first match wins, so narrow patterns stand above broad ones: below "(.+) is required", the
// message "A subcommand is required" would come out as "falta A subcommand". The regexes are
// compiled once, on the first call.
const std::vector<Traducao>& Traducoes() {
  static const std::vector<Traducao> tabela = {
      {std::regex(R"(^A subcommand is required$)"),
       "falta o comando: ports, identify, update, firmware ou history (veja --help)"},
      {std::regex(R"(^Requires at least \d+ subcommands?$)"),
       "falta o comando: ports, identify, update, firmware ou history (veja --help)"},
      {std::regex(R"(^(.+) is required$)"), "falta $1"},
      {std::regex(R"(^(\S+) excludes (\S+)$)"), "$1 não pode ser usada com $2"},
      {std::regex(R"(^(\S+) requires (\S+)$)"), "$1 precisa de $2"},
      {std::regex(R"(^(\S+): Value (.*) not in range (\S+) to (\S+)$)"),
       "$1: o valor $2 está fora do intervalo de $3 a $4"},
      {std::regex(R"(^(\S+): Value (.*) is less than (\S+)$)"), "$1: o valor $2 é menor que $3"},
      {std::regex(R"(^(\S+): Value (.*) could not be converted.*$)"),
       "$1: o valor $2 não é um número"},
      {std::regex(R"(^Could not convert: (\S+) = (.*)$)"), "$1: o valor $2 não é um número"},
      {std::regex(R"(^The value (.*) is not an allowed value for (\S+)$)"),
       "$2: o valor $1 não é permitido"},
      {std::regex(R"(^The following arguments? (?:was|were) not expected: (.*)$)"),
       "argumentos não reconhecidos: $1"},
      {std::regex(R"(^Expected (?:exactly|at least) \d+ arguments? to (\S+), got \d+$)"),
       "$1 precisa de um valor"},
      {std::regex(R"(^(\S+): \d+ required \S+ missing$)"), "$1 precisa de um valor"},
      {std::regex(R"(^(\S+): too many inputs for a flag$)"), "$1 não aceita valor"},
  };
  return tabela;
}

}  // namespace

std::string TraduzErroDeUso(const std::string& mensagem) {
  for (const Traducao& t : Traducoes()) {
    std::smatch partes;
    if (!std::regex_match(mensagem, partes, t.padrao)) continue;
    std::string texto;
    for (const char* c = t.texto; *c != '\0'; ++c) {
      // Only the template is scanned for $1 to $9, never the inserted text, so a "$2" typed by the
      // user stays as typed. "--a requires --b" gives "--a precisa de --b".
      if (*c == '$' && c[1] >= '1' && c[1] <= '9') {
        const auto indice = static_cast<std::size_t>(c[1] - '0');
        texto += Citacao(indice < partes.size() ? partes[indice].str() : std::string());
        ++c;
      } else {
        texto += *c;
      }
    }
    return texto;
  }
  return "uso incorreto: " + Citacao(mensagem, 200);
}

namespace {

// An option in the help as the person types it: its value's name, and "..." when it may be given
// again. What goes with what is said in the option's own words, not in the parser's notation
// (Needs, Excludes).
class FormatadorPortugues final : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* opcao) const override {
    std::string texto;
    // A flag has type size 0 and takes no value, so nothing follows its name.
    if (opcao->get_type_size() != 0 && !opcao->get_type_name().empty()) {
      texto += " " + get_label(opcao->get_type_name());
      if (opcao->get_expected_max() == CLI::detail::expected_max_vector_size) texto += " ...";
    }
    return texto;
  }
};

}  // namespace

void FalaPortugues(CLI::App& app) {
  app.formatter(std::make_shared<FormatadorPortugues>());
  // The labels go to the formatter just installed; set before that, they would stay on the one it
  // replaced.
  auto formatador = app.get_formatter();
  formatador->label("Usage", "Uso");
  formatador->label("OPTIONS", "OPÇÕES");
  formatador->label("SUBCOMMAND", "COMANDO");
  formatador->label("SUBCOMMANDS", "COMANDOS");
  formatador->label("REQUIRED", "OBRIGATÓRIO");
  formatador->label("Positionals", "Posicionais");
  formatador->label("Excludes", "Exclui");
  formatador->label("Needs", "Precisa de");
  formatador->label("Env", "Variável");
  formatador->label("TEXT", "TEXTO");
  formatador->label("INT", "NÚMERO");
  // An option copies these defaults when it is created, so the group is set before the help flag
  // is remade.
  app.option_defaults()->group("Opções");
  app.set_help_flag("-h,--help", "Mostra esta ajuda e sai");
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return "zq417: " + TraduzErroDeUso(e.what()) + "\nUse --help para ver as opções.\n";
  });
}

std::string ArgumentoDesconhecido(const CLI::App& app, const std::string& argumento) {
  std::vector<std::string> nomes;
  for (const CLI::App* comando : app.get_subcommands({})) nomes.push_back(comando->get_name());
  std::string lista;
  // Three names join as "a, b e c"; a single one stands alone.
  for (std::size_t i = 0; i < nomes.size(); ++i)
    lista += (i == 0 ? "" : i + 1 == nomes.size() ? " e " : ", ") + nomes[i];
  if (argumento.empty() || std::find(nomes.begin(), nomes.end(), argumento) != nomes.end())
    return {};
  if (argumento[0] != '-')
    return "comando desconhecido: " + Citacao(argumento) + ". Os comandos são " + lista +
           " (veja zq417 --help).";
  for (const char* conhecido : {"-h", "--help", "--version"})
    if (argumento == conhecido) return {};
  return "opção desconhecida: " + Citacao(argumento) + " (antes do comando só valem --help e " +
         "--version; veja zq417 --help).";
}

void Erro(const std::string& texto) {
  std::fprintf(stderr, "zq417: %s\n", texto.c_str());
  std::fflush(stderr);
}

CLI::Validator PeloMenos(int minimo) {
  return CLI::Validator(
      [minimo](std::string& valor) -> std::string {
        int numero = 0;
        const char* fim = valor.data() + valor.size();
        const auto [parou, erro] = std::from_chars(valor.data(), fim, numero);
        // from_chars stops at the first character that cannot continue the number, so "12x" is
        // refused here, as are "+5", a leading space and a number too large for int. With minimo
        // 1, "0" passes this test and fails the next.
        if (valor.empty() || erro != std::errc() || parou != fim)
          return "Value " + valor + " could not be converted";
        if (numero < minimo) return "Value " + valor + " is less than " + std::to_string(minimo);
        return {};
      },
      "");
}

void AgrupaComandos(CLI::App& app) {
  for (CLI::App* comando : app.get_subcommands({})) {
    comando->group("Comandos");
    // CLI11 creates a subcommand's help flag before copying the parent's option defaults, so the
    // group from FalaPortugues has to be set again.
    if (CLI::Option* ajuda = comando->get_help_ptr()) ajuda->group("Opções");
  }
}

}  // namespace zq417::cli
