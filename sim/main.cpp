// zq417-sim: stands in for one or many ZQ417 printers on a pseudo-terminal or on loopback TCP, so
// the updater can be driven end to end without hardware.
#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Canal.h"
#include "Emulador.h"
#include "ImpressoraEmulada.h"
#include "Registro.h"
#include "common/PontoDeEntrada.h"
#include "common/Sistema.h"
#include "common/Versao.h"
#include "protocol/Quadros.h"

namespace {

using zq417::sim::ConfigImpressora;

CLI::Validator Tamanho(std::size_t n) {
  return CLI::Validator(
      [n](const std::string& valor) {
        return valor.size() == n ? std::string()
                                 : "must be exactly " + std::to_string(n) + " characters";
      },
      std::to_string(n) + " chars");
}

// "17:block.112=silence", a rule for one printer of --count: its index and the rule. Nothing for a
// rule for all of them; nothing, and why, for a printer that is not there.
std::optional<std::pair<int, std::string>> RegraPropria(const std::string& regra, int quantas,
                                                        std::string* erro) {
  const auto doisPontos = regra.find(':');
  if (doisPontos == std::string::npos || doisPontos > regra.find('=')) return std::nullopt;
  const std::string numero = regra.substr(0, doisPontos);
  int indice = -1;
  const auto [fim, ec] = std::from_chars(numero.data(), numero.data() + numero.size(), indice);
  if (numero.empty() || ec != std::errc() || fim != numero.data() + numero.size() || indice < 0 ||
      indice >= quantas) {
    *erro = "no printer '" + numero + "' among " + std::to_string(quantas) + " (0 to " +
            std::to_string(quantas - 1) + ")";
    return std::nullopt;
  }
  return std::pair{indice, regra.substr(doisPontos + 1)};
}

}  // namespace

int Principal(int argc, char** argv) {
  CLI::App app{"ZQ417 printer emulator"};
  app.name("zq417-sim");
  app.set_version_flag("--version", std::string(zq417::VersaoPrograma),
                       "print the version and exit");
  std::optional<std::string> pty;
  std::optional<int> tcp;
  int quantas = 1;
  ConfigImpressora config;
  std::string versaoDepois, dataDepois;
  // Each scripting option, its rules as given, and how the script takes one.
  struct Opcao {
    std::vector<std::string> regras;
    std::string (zq417::sim::Roteiro::*acrescenta)(const std::string&);
  };
  Opcao respostas{{}, &zq417::sim::Roteiro::Acrescenta};
  Opcao pecas{{}, &zq417::sim::Roteiro::AcrescentaPecas};
  Opcao atrasos{{}, &zq417::sim::Roteiro::AcrescentaAtraso};
  Opcao quedas{{}, &zq417::sim::Roteiro::AcrescentaDesliga};
  // A printer's own rules, by printer: the option and the rule.
  std::map<int, std::vector<std::pair<const Opcao*, std::string>>> regrasProprias;
  std::string registro, imagem;
  bool sairAposFim = false;
  int atrasoPronto = 1000, atrasoResposta = 0;

  auto* optPty = app.add_option("--pty", pty,
                                "symlink to create for the pseudo-terminal's slave (Linux only: "
                                "Windows has no pseudo-terminals)");
  auto* optTcp = app.add_option("--tcp", tcp, "port on 127.0.0.1 (0: the kernel picks)")
                     ->check(CLI::Range(0, 65535));
  optPty->excludes(optTcp);
  app.add_option("--count", quantas, "printers, on PORT, PORT+1, ... (TCP only)")
      ->check(CLI::Range(1, 65535))
      ->needs(optTcp);
  app.add_option("--tag", config.etiqueta, "model reply")->check(Tamanho(6));
  app.add_option("--firmware-version", config.versao, "the firmware version it reports")
      ->check(Tamanho(8));
  app.add_option("--date", config.data, "firmware date, dd/mm/yyyy hh:mm:ss")
      ->check(Tamanho(zq417::TamDataImpr));
  auto* optVersaoDepois =
      app.add_option("--after-version", versaoDepois, "version after a good update")
          ->check(Tamanho(8));
  auto* optDataDepois = app.add_option("--after-date", dataDepois, "date after a good update")
                            ->check(Tamanho(zq417::TamDataImpr));
  app.add_option("--ready-delay", atrasoPronto, "ms from the entry's answer to the ready text")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--reply-delay", atrasoResposta, "ms before every answer")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--on", respostas.regras,
                 "[PRINTER:]STAGE=ANSWER, scripted answer (repeatable); with PRINTER (0 for the "
                 "first of --count) for that printer alone, over the others' answers")
      ->allow_extra_args(false);
  // The network's own faults, as a printer on a real network shows them.
  app.add_option("--split", pecas.regras,
                 "[PRINTER:]STAGE=PIECES:GAP, the answer at STAGE written in PIECES pieces, GAP ms "
                 "apart (repeatable)")
      ->allow_extra_args(false);
  app.add_option("--late", atrasos.regras,
                 "[PRINTER:]STAGE=MS, the answer at STAGE MS ms late (repeatable)")
      ->allow_extra_args(false);
  app.add_option("--hang-up", quedas.regras,
                 "[PRINTER:]STAGE, the printer closes the connection right after its answer at "
                 "STAGE has left (repeatable)")
      ->allow_extra_args(false);
  app.add_option("--log", registro, "JSON log file");
  app.add_option("--image-out", imagem, "where a good update's image is written");
  app.add_flag("--exit-after-end", sairAposFim, "exit once the end packet has been answered");
  try {
    app.parse(argc, argv);
    if (!pty && !tcp) throw CLI::RequiredError("--pty or --tcp");
    if (tcp && *tcp + quantas - 1 > 65535 && *tcp != 0)
      throw CLI::ValidationError("--count", "ports beyond 65535");
    for (const auto& [nome, opcao] :
         {std::pair{"--on", &respostas}, std::pair{"--split", &pecas},
          std::pair{"--late", &atrasos}, std::pair{"--hang-up", &quedas}}) {
      for (const std::string& regra : opcao->regras) {
        std::string erro;
        if (const auto propria = RegraPropria(regra, quantas, &erro)) {
          // Checked now, applied below.
          zq417::sim::Roteiro prova;
          erro = (prova.*(opcao->acrescenta))(propria->second);
          regrasProprias[propria->first].emplace_back(opcao, propria->second);
        } else if (erro.empty()) {
          erro = (config.roteiro.*(opcao->acrescenta))(regra);
        }
        if (!erro.empty()) throw CLI::ValidationError(nome, erro);
      }
    }
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  if (optVersaoDepois->count()) config.versaoDepois = versaoDepois;
  if (optDataDepois->count()) config.dataDepois = dataDepois;
  config.atrasoPronto = atrasoPronto;
  config.atrasoResposta = atrasoResposta;
  config.guardaImagem = !imagem.empty();
  // A printer with answers of its own has the others' and then its own, which win where both
  // name the same stage.
  std::map<int, ConfigImpressora> configsProprias;
  for (const auto& [indice, suas] : regrasProprias) {
    ConfigImpressora& propria = configsProprias.emplace(indice, config).first->second;
    for (const auto& [opcao, regra] : suas) (propria.roteiro.*(opcao->acrescenta))(regra);
  }

  // A thousand printers need a thousand listening sockets and their peers.
  zq417::AumentaLimiteArquivos();
  zq417::sim::Registro log(quantas);
  zq417::sim::OpcoesEmulador opcoes;
  opcoes.registro = registro;
  opcoes.imagem = imagem;
  opcoes.sufixoImagem = quantas > 1;
  opcoes.sairAposFim = sairAposFim;
  // Each write is the whole log again: a flood of end packets (garbage, or a thousand printers
  // finishing together) would otherwise stall every printer. A write due within the interval after
  // the previous one is put off to its end; one always comes at exit.
  opcoes.intervaloRegistro = quantas > 1 ? 500 : 200;
  zq417::sim::Emulador emulador(opcoes, log);

  std::vector<std::string> anuncios;
  for (int i = 0; i < quantas; ++i) {
    const auto propria = configsProprias.find(i);
    auto impressora = std::make_unique<zq417::sim::ImpressoraEmulada>(
        i, propria == configsProprias.end() ? config : propria->second, log);
    std::string erro;
    if (pty) {
      std::string escravo;
      auto canal = zq417::sim::CriaCanalPty(emulador.Contexto(), *pty, std::move(impressora),
                                            emulador, &escravo, &erro);
      if (!canal) {
        std::cerr << "zq417-sim: " << erro << '\n';
        return 1;
      }
      emulador.Adiciona(std::move(canal));
      anuncios.push_back("zq417-sim: pty " + *pty + " -> " + escravo);
    } else {
      const int porta = *tcp == 0 ? 0 : *tcp + i;
      int escolhida = 0;
      auto canal = zq417::sim::CriaCanalTcp(emulador.Contexto(), porta, std::move(impressora),
                                            emulador, &escolhida, &erro);
      if (!canal) {
        std::cerr << "zq417-sim: " << erro << '\n';
        return 1;
      }
      emulador.Adiciona(std::move(canal));
      anuncios.push_back("zq417-sim: listening on 127.0.0.1:" + std::to_string(escolhida));
    }
  }
  // Announced only once every printer is up, so a reader may start at the first line.
  for (const std::string& linha : anuncios) std::cout << linha << '\n';
  std::cout.flush();
  return emulador.Roda();
}
