#include "Atualizar.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "Bancada.h"
#include "CodigosSaida.h"
#include "Frota.h"
#include "Parada.h"
#include "Progresso.h"
#include "common/Sistema.h"
#include "update/Imagens.h"
#include "update/Textos.h"

namespace zq417::cli {

namespace {

bool PerguntaConfirmacao() {
  std::fprintf(stderr, "%s [s/N] ", TextoConfirmaAtualizacao.data());
  std::fflush(stderr);
  std::string resposta;
  if (!std::getline(std::cin, resposta)) return false;
  return resposta == "s" || resposta == "S" || resposta == "sim" || resposta == "Sim";
}

// The transfers, drawn on standard error. A request to stop says so above the bar, which is drawn
// again below it.
void AtualizaComProgresso(Frota& frota, const std::vector<char>& quais,
                          ImagensCompartilhadas& imagens, bool verificar) {
  Progresso progresso(stderr);
  Parada& parada = Parada::DoPrograma();
  parada.DefineSaida([&progresso](const std::string& linha) { progresso.Aviso(linha); });
  frota.Atualiza(quais, imagens, progresso, verificar);
  parada.DefineSaida(nullptr);
  progresso.Fecha();
}

// The question, answered at the terminal. Nothing is under way meanwhile and nothing of an update
// has been sent: a request to stop ends the program there, saying so.
bool ConfirmaAteParada() {
  const Parada::Registro encerra = Parada::DoPrograma().AoPedir([] {
    std::fprintf(stderr, "\nInterrompido: nada foi enviado às impressoras.\n");
    EncerraJa(SaidaNaoAtualizada);
  });
  return PerguntaConfirmacao();
}

// A message of the window's, whose lines end with \r\n or \n, on one line of the summary.
std::string UmaLinha(const std::string& texto) {
  std::string linha;
  for (const char c : texto) {
    if (c == '\r') continue;
    if (c == '\n') {
      if (!linha.empty() && linha.back() != ' ') linha += ' ';
      continue;
    }
    linha += c;
  }
  return linha;
}

// Pads to `largura` characters (not bytes: the texts are UTF-8).
std::string Coluna(const std::string& texto, std::size_t largura) {
  std::size_t caracteres = 0;
  for (const char c : texto) caracteres += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return texto + std::string(largura > caracteres ? largura - caracteres : 0, ' ');
}

void ImprimeResumo(const std::vector<RelatorioImpressora>& relatorios) {
  std::printf("\n%s %s %s %s %s %s\n", Coluna("Impressora", 22).c_str(),
              Coluna("Modelo", 10).c_str(), Coluna("Versão anterior", 22).c_str(),
              Coluna("Resultado", 32).c_str(), Coluna("Duração", 8).c_str(), "Reenvios/Reinícios");
  for (const RelatorioImpressora& r : relatorios) {
    const std::string antes =
        r.versaoAntes.empty() ? "-" : r.versaoAntes + " (" + r.dataAntes + ")";
    std::string resultado(Descreve(r.resultado).resumo);
    if (r.verificada && *r.verificada) resultado += " e verificada";
    char duracao[32];
    std::snprintf(duracao, sizeof duracao, "%.1f s", r.segundos);
    std::printf("%s %s %s %s %s %d/%d\n", Coluna(r.alvo, 22).c_str(),
                Coluna(r.modelo.empty() ? "-" : r.modelo, 10).c_str(), Coluna(antes, 22).c_str(),
                Coluna(resultado, 32).c_str(), Coluna(duracao, 8).c_str(), r.reenvios, r.reinicios);
    if (!r.mensagem.empty() && r.resultado != ResultadoComando::Atualizada &&
        r.resultado != ResultadoComando::JaAtualizada)
      std::printf("    %s\n", UmaLinha(r.mensagem).c_str());
  }
}

void ImprimeJson(const RelatorioImpressora& r) {
  nlohmann::json j{{"target", r.alvo},        {"model", r.modelo},
                   {"code", r.codigo},        {"old_version", r.versaoAntes},
                   {"old_date", r.dataAntes}, {"result", Descreve(r.resultado).json},
                   {"message", r.mensagem},   {"duration_s", r.segundos},
                   {"resends", r.reenvios},   {"restarts", r.reinicios},
                   {"exit_code", r.Saida()}};
  if (r.verificada) j["verified"] = *r.verificada;
  std::printf("%s\n", j.dump().c_str());
}

// One printer's result on one line, as soon as it is known.
void ImprimeLinha(const RelatorioImpressora& r) {
  std::string linha = r.alvo + ": ";
  if (!r.modelo.empty()) linha += r.modelo + " " + r.versaoAntes + " (" + r.dataAntes + "): ";
  linha += Descreve(r.resultado).resumo;
  if (r.verificada && *r.verificada) linha += " e verificada";
  if (r.segundos > 0) {
    char duracao[32];
    std::snprintf(duracao, sizeof duracao, " em %.1f s", r.segundos);
    linha += duracao;
  }
  if (!r.mensagem.empty() && r.resultado != ResultadoComando::Atualizada &&
      r.resultado != ResultadoComando::JaAtualizada)
    linha += " — " + UmaLinha(r.mensagem);
  std::printf("%s\n", linha.c_str());
}

}  // namespace

int Atualizar(const OpcoesAtualizar& opcoes) {
  // A serial port is driven by the blocking driver; network printers, any number, by the event
  // loop.
  const bool serial = std::any_of(opcoes.destinos.begin(), opcoes.destinos.end(),
                                  [](const Destino& d) { return d.serial; });
  const std::unique_ptr<Frota> frota = serial ? FrotaBloqueante(opcoes.destinos, opcoes.jobs)
                                              : FrotaEventos(opcoes.destinos, opcoes.jobs);
  std::vector<RelatorioImpressora>& relatorios = frota->relatorios;
  Parada& parada = Parada::DoPrograma();
  const Parada::Registro chamaFora = parada.AoPedir([&frota] { frota->Interrompe(); });

  // Who is there, and what each needs.
  std::vector<char> aAtualizar = frota->Identifica();
  bool algumaAtualizar = false;
  for (std::size_t i = 0; i < relatorios.size(); ++i) {
    const auto& r = relatorios[i];
    if (aAtualizar[i]) {
      std::fprintf(stderr, "%s\n", Plano(r).c_str());
      algumaAtualizar = true;
    } else {
      std::fprintf(stderr, "%s: %s\n", r.alvo.c_str(), r.mensagem.c_str());
    }
  }

  if (parada.Pedida()) {
    // Told to stop while they were identified: none of them hears of an update.
    for (std::size_t i = 0; i < relatorios.size(); ++i)
      if (aAtualizar[i]) AnotaInterrompida(relatorios[i]);
    std::fill(aAtualizar.begin(), aAtualizar.end(), 0);
  } else if (algumaAtualizar && !opcoes.sim && !ConfirmaAteParada()) {
    for (std::size_t i = 0; i < relatorios.size(); ++i)
      if (aAtualizar[i])
        AnotaFim(relatorios[i], ResultadoComando::Cancelada, "Atualização cancelada.");
    std::fill(aAtualizar.begin(), aAtualizar.end(), 0);
  }

  ImagensCompartilhadas imagens(FonteDasOrigens(OrigensImagem()));
  AtualizaComProgresso(*frota, aAtualizar, imagens, opcoes.verificar);

  int saida = SaidaSucesso;
  for (const RelatorioImpressora& r : relatorios) saida = MaisGrave(saida, r.Saida());
  if (opcoes.json) {
    for (const RelatorioImpressora& r : relatorios) ImprimeJson(r);
  } else {
    ImprimeResumo(relatorios);
  }
  return saida;
}

int AtualizarEmBancada(const OpcoesAtualizar& opcoes) {
  Bancada bancada;
  if (std::string motivo; !bancada.Inicia(&motivo)) {
    std::fprintf(stderr, "Não foi possível acompanhar as portas: %s\n", motivo.c_str());
    return SaidaNaoIdentificada;
  }
  std::fprintf(stderr,
               "Aguardando impressoras nas portas USB. Ctrl-C encerra, depois da impressora em "
               "curso.\n");
  ImagensCompartilhadas imagens(FonteDasOrigens(OrigensImagem()));
  std::vector<RelatorioImpressora> relatorios;
  int saida = SaidaSucesso;
  while (const std::optional<std::string> porta = bancada.Proxima()) {
    // Each printer is a run of one on the blocking driver, checked after its restart as --verify
    // does: back on the same port, it is not a new printer.
    const std::unique_ptr<Frota> frota = FrotaBloqueante({bancada.DestinoDe(*porta)}, 1);
    const Parada::Registro chamaFora =
        Parada::DoPrograma().AoPedir([&frota] { frota->Interrompe(); });
    const std::vector<char> aAtualizar = frota->Identifica();
    if (aAtualizar.front() && Parada::DoPrograma().Pedida()) {
      AnotaInterrompida(frota->relatorios.front());
    } else if (aAtualizar.front()) {
      std::fprintf(stderr, "%s\n", Plano(frota->relatorios.front()).c_str());
      AtualizaComProgresso(*frota, aAtualizar, imagens, true);
    }
    bancada.Atendida(*porta);
    const RelatorioImpressora& r = frota->relatorios.front();
    if (opcoes.json)
      ImprimeJson(r);
    else
      ImprimeLinha(r);
    std::fflush(stdout);
    saida = MaisGrave(saida, r.Saida());
    relatorios.push_back(r);
  }
  if (!opcoes.json) ImprimeResumo(relatorios);
  return saida;
}

}  // namespace zq417::cli
