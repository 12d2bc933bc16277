// zq417: the updater's command line. Each subcommand is a file of its own (cli/Comando.h); here
// only what they share: the program's name, version and help.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "Comando.h"
#include "Uso.h"
#include "common/PontoDeEntrada.h"
#include "common/Versao.h"
#include "update/Desfechos.h"

namespace zq417::cli {
namespace {

// The exit codes, once, in the main help.
std::string TextoDosCodigos() {
  std::string texto = "Códigos de saída:\n";
  for (const CodigoDeSaida& c : CodigosDeSaida())
    texto += "  " + std::to_string(c.codigo) + (c.codigo < 10 ? "  " : " ") + std::string(c.texto) +
             "\n";
  return texto +
         "Com várias impressoras vale o código mais grave (4, 6, 65, 5, 2, 3, 0).\n"
         "Com update --check: 2 se alguma não foi encontrada ou identificada, 65 se falta imagem "
         "a alguma, senão 0.";
}

}  // namespace
}  // namespace zq417::cli

int Principal(int argc, char** argv) {
  using namespace zq417::cli;
  CLI::App app{"Atualizador de firmware das impressoras ZQ417."};
  app.name("zq417");
  FalaPortugues(app);  // before the subcommands, which take its words
  app.set_version_flag("--version", std::string(zq417::VersaoPrograma), "Mostra a versão e sai");
  app.require_subcommand(1);

  std::vector<std::unique_ptr<Comando>> comandos;
  comandos.push_back(ComandoPortas());
  comandos.push_back(ComandoIdentificar());
  comandos.push_back(ComandoAtualizar());
  comandos.push_back(ComandoFirmware());
  comandos.push_back(ComandoHistorico());
  for (const auto& comando : comandos) comando->Registra(app);
  AgrupaComandos(app);
  // The exit codes once, in the main help: a subcommand made before takes no footer of it.
  app.footer(TextoDosCodigos());
  if (argc > 1) {
    if (const std::string erro = ArgumentoDesconhecido(app, argv[1]); !erro.empty()) {
      Erro(erro);
      return zq417::SaidaUso;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int codigo = app.exit(e);
    return codigo == 0 ? zq417::SaidaSucesso : zq417::SaidaUso;
  }
  for (const auto& comando : comandos)
    if (comando->Escolhido()) return comando->Executa();
  return zq417::SaidaUso;
}
