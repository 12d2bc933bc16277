// zq417: the updater's command line.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "Alvo.h"
#include "Catalogo.h"
#include "CodigosSaida.h"
#include "Identificacao.h"
#include "Relogio.h"
#include "Textos.h"

namespace zq417::cli {
namespace {

struct OpcoesIdentificar {
  std::string Serial;
  std::string Tcp;
  bool Json = false;
};

void ImprimeFalha(bool json, const std::string& mensagem) {
  if (json) {
    std::printf("%s\n", nlohmann::json{{"error", mensagem}}.dump().c_str());
  }
  std::fprintf(stderr, "%s\n", mensagem.c_str());
}

int Identificar(const OpcoesIdentificar& op) {
  PrinterLink link;
  std::string erro;
  if (!op.Serial.empty()) {
    if (!AbreSerial(link, op.Serial, erro)) {
      ImprimeFalha(op.Json, erro);
      return SaidaNaoIdentificada;
    }
  } else {
    const auto alvo = InterpretaEnderecoTcp(op.Tcp);
    if (!alvo) {
      std::fprintf(stderr, "endereço inválido: %s (use ENDEREÇO[:PORTA])\n", op.Tcp.c_str());
      return SaidaUso;
    }
    if (!ConectaRede(link, *alvo, erro)) {
      ImprimeFalha(op.Json, erro);
      return SaidaNaoIdentificada;
    }
  }

  Identificacao id;
  bool identificada = false;
  try {
    identificada = ExecutaDeteccao(link, RelogioReal(), id);
  } catch (const ErroSocket& e) {
    erro = e.what();
  }
  link.FechaPorta();
  if (!identificada) {
    ImprimeFalha(op.Json, "Impressora não identificada." + (erro.empty() ? "" : " (" + erro + ")"));
    return SaidaNaoIdentificada;
  }

  const ModeloImpressora* modelo = ModeloPorCodigo(id.ModeloDetectado);
  if (op.Json) {
    const nlohmann::json saida{{"model", id.NomeModelo},
                               {"code", id.ModeloDetectado},
                               {"version", id.Versao()},
                               {"date", id.DataCurta()},
                               {"update_available", id.AtualizacaoDisponivel()}};
    std::printf("%s\n", saida.dump().c_str());
  } else {
    std::printf("Modelo Detectado: %s\n", id.NomeModelo.c_str());
    std::printf("Versão Detectada: %s (%s)\n", id.Versao().c_str(), id.DataCurta().c_str());
    if (id.AtualizacaoDisponivel())
      std::printf("%s%s\n", TextoNovaVersao.data(), VersaoOferecida(*modelo).c_str());
    else
      std::printf("%s\n", TextoVersaoAtualizada.data());
  }
  return SaidaSucesso;
}

}  // namespace
}  // namespace zq417::cli

int main(int argc, char** argv) {
  using namespace zq417::cli;
  CLI::App app{"Atualizador de firmware das impressoras ZQ417."};
  app.require_subcommand(1);
  app.footer(
      "Códigos de saída: 0 sucesso; 2 impressora não identificada ou não encontrada; "
      "64 uso incorreto.");

  OpcoesIdentificar identificar;
  auto* cmd = app.add_subcommand("identify", "Identifica a impressora: modelo, versão e data.");
  auto* serial =
      cmd->add_option("--serial", identificar.Serial, "Porta serial (caminho do dispositivo)");
  auto* tcp =
      cmd->add_option("--tcp", identificar.Tcp, "Endereço IPv4[:PORTA] (porta padrão 50000)");
  serial->excludes(tcp);
  cmd->add_flag("--json", identificar.Json, "Saída em JSON");
  cmd->callback([&] {
    if (identificar.Serial.empty() && identificar.Tcp.empty())
      throw CLI::RequiredError("--serial ou --tcp");
  });

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int codigo = app.exit(e);
    return codigo == 0 ? SaidaSucesso : SaidaUso;
  }
  if (cmd->parsed()) return Identificar(identificar);
  return SaidaUso;
}
