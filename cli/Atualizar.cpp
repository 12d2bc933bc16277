#include "Atualizar.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "Acompanhamento.h"
#include "Bancada.h"
#include "CodigosSaida.h"
#include "Frota.h"
#include "Parada.h"
#include "Progresso.h"
#include "common/Sistema.h"
#include "protocol/Catalogo.h"
#include "update/Historico.h"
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

// The transfers, told through `acompanhamento`; with `barras`, drawn on standard error, where a
// request to stop says so above the bars, which are drawn again below it.
void AtualizaComProgresso(Frota& frota, const std::vector<char>& quais,
                          ImagensCompartilhadas& imagens, Acompanhamento& acompanhamento,
                          Progresso* barras, bool verificar) {
  Parada& parada = Parada::DoPrograma();
  if (barras) parada.DefineSaida([barras](const std::string& linha) { barras->Aviso(linha); });
  frota.Atualiza(quais, imagens, acompanhamento, verificar);
  parada.DefineSaida(nullptr);
  if (barras) barras->Fecha();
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
  std::printf(
      "%s\n",
      JsonDoRelatorio(r).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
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

// The images this run sends, chosen once so that what each printer is offered is what it is sent;
// what was refused or set aside is said on standard error before anything else.
std::shared_ptr<const FirmwareDisponivel> EscolheFirmwareDaExecucao(const OpcoesAtualizar& opcoes) {
  FontesFirmware fontes = FontesDoPrograma();
  fontes.permiteAntiga = opcoes.permiteAntiga;
  auto disponivel = std::make_shared<const FirmwareDisponivel>(EscolheFirmware(fontes));
  for (const Recusa& recusa : disponivel->recusas)
    std::fprintf(stderr, "Aviso: %s\n", recusa.Texto().c_str());
  for (const FirmwareEscolhido& f : disponivel->modelos)
    if (!f.aviso.empty()) std::fprintf(stderr, "Aviso: %s\n", f.aviso.c_str());
  std::fflush(stderr);
  return disponivel;
}

// --check: what an update would do to each identified printer, and nothing more sent. A printer
// to update is given the image it would take, loaded and checked as the update would.
int Planeja(Frota& frota, const std::vector<char>& aAtualizar,
            std::shared_ptr<const FirmwareDisponivel> firmware, bool json) {
  ImagensCompartilhadas imagens(FonteDe(std::move(firmware)));
  int saida = SaidaSucesso;
  int contagem[4] = {};  // to update, up to date, not reached or not identified, without image
  for (std::size_t i = 0; i < frota.relatorios.size(); ++i) {
    const RelatorioImpressora& r = frota.relatorios[i];
    std::string plano, mensagem = r.mensagem;
    std::optional<ProcedenciaImagem> imagem;
    int codigo = SaidaSucesso;
    if (aAtualizar[i]) {
      const ImagemParaEnvio carga = imagens(*ModeloPorCodigo(r.codigo));
      if (carga.preparada) {
        plano = "update";
        imagem = carga.procedencia;
        mensagem = "atualizaria de " + r.versaoAntes + " (" + r.dataAntes + ") para " +
                   imagem->versao + " (" + imagem->data + ")";
        ++contagem[0];
      } else {
        plano = Descreve(ResultadoComando::ErroImagem).json;
        codigo = SaidaImagem;
        mensagem = "sem imagem utilizável: " + carga.erro;
        ++contagem[3];
      }
    } else if (r.resultado == ResultadoComando::JaAtualizada) {
      plano = "current";
      ++contagem[1];
    } else if (r.resultado == ResultadoComando::ErroImagem) {
      // Identified, with no usable image: neither current nor to update.
      plano = Descreve(r.resultado).json;
      codigo = r.Saida();
      ++contagem[3];
    } else {
      plano = Descreve(r.resultado).json;
      codigo = r.Saida();
      ++contagem[2];
    }
    saida = MaisGrave(saida, codigo);
    if (json) {
      nlohmann::ordered_json j{{"schema", VersaoEsquema}, {"target", r.alvo},
                               {"plan", plano},           {"model", r.modelo},
                               {"code", r.codigo},        {"version", r.versaoAntes},
                               {"date", r.dataAntes},     {"image", nullptr},
                               {"message", mensagem},     {"exit_code", codigo}};
      if (imagem) j["image"] = JsonDaImagem(*imagem);
      std::printf("%s\n", j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    } else {
      std::string linha = r.alvo + ": ";
      if (!r.modelo.empty()) linha += r.modelo + " " + r.versaoAntes + " (" + r.dataAntes + "): ";
      std::printf("%s%s\n", linha.c_str(), UmaLinha(mensagem).c_str());
    }
  }
  if (!json)
    std::printf(
        "\nPlano: a atualizar %d; já atualizadas %d; não encontradas ou não "
        "identificadas %d; sem imagem utilizável %d. Nada foi enviado às impressoras.\n",
        contagem[0], contagem[1], contagem[2], contagem[3]);
  return saida;
}

// The printers whose update ends before any transfer (not reached, not identified, up to date,
// called off): their outcome is known, and told.
void ConcluiSemTransferencia(Frota& frota, const std::vector<char>& aAtualizar,
                             Acompanhamento& acompanhamento) {
  for (std::size_t i = 0; i < frota.relatorios.size(); ++i)
    if (!aAtualizar[i]) acompanhamento.Conclui(frota.relatorios[i]);
}

}  // namespace

int Atualizar(const OpcoesAtualizar& opcoes) {
  const auto firmware = EscolheFirmwareDaExecucao(opcoes);
  // A serial port is driven by the blocking driver; network printers, any number, by the event
  // loop.
  const bool serial = std::any_of(opcoes.destinos.begin(), opcoes.destinos.end(),
                                  [](const Destino& d) { return d.serial; });
  const std::unique_ptr<Frota> frota =
      serial ? FrotaBloqueante(opcoes.destinos, opcoes.jobs, firmware->Oferta())
             : FrotaEventos(opcoes.destinos, opcoes.jobs, firmware->Oferta());
  std::vector<RelatorioImpressora>& relatorios = frota->relatorios;
  Parada& parada = Parada::DoPrograma();
  const Parada::Registro chamaFora = parada.AoPedir([&frota] { frota->Interrompe(); });

  // Who is there, and what each needs.
  std::vector<char> aAtualizar = frota->Identifica();
  if (opcoes.planejar) return Planeja(*frota, aAtualizar, firmware, opcoes.json);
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

  const Historico historico("zq417");
  // The events of --progress-json and the bars are never mixed: with the events, no bars.
  std::optional<Progresso> barras;
  if (!opcoes.progressoJson) barras.emplace(stderr);
  Acompanhamento acompanhamento(barras ? &*barras : nullptr, opcoes.progressoJson,
                                opcoes.passoProgresso, &historico);
  ConcluiSemTransferencia(*frota, aAtualizar, acompanhamento);

  if (parada.Pedida()) {
    // Told to stop while they were identified: none of them hears of an update.
    for (std::size_t i = 0; i < relatorios.size(); ++i)
      if (aAtualizar[i]) {
        AnotaInterrompida(relatorios[i]);
        acompanhamento.Conclui(relatorios[i]);
      }
    std::fill(aAtualizar.begin(), aAtualizar.end(), 0);
  } else if (algumaAtualizar && !opcoes.sim && !ConfirmaAteParada()) {
    for (std::size_t i = 0; i < relatorios.size(); ++i)
      if (aAtualizar[i]) {
        AnotaFim(relatorios[i], ResultadoComando::Cancelada, "Atualização cancelada.");
        acompanhamento.Conclui(relatorios[i]);
      }
    std::fill(aAtualizar.begin(), aAtualizar.end(), 0);
  }

  ImagensCompartilhadas imagens(FonteDe(firmware));
  AtualizaComProgresso(*frota, aAtualizar, imagens, acompanhamento, barras ? &*barras : nullptr,
                       opcoes.verificar);

  int saida = SaidaSucesso;
  for (const RelatorioImpressora& r : relatorios) saida = MaisGrave(saida, r.Saida());
  if (opcoes.json || opcoes.progressoJson) {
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
  const Historico historico("zq417");
  std::vector<RelatorioImpressora> relatorios;
  int saida = SaidaSucesso;
  while (const std::optional<std::string> porta = bancada.Proxima()) {
    // The images are chosen again for each printer: a kit dropped into a folder meanwhile counts
    // from the next one on.
    const auto firmware = EscolheFirmwareDaExecucao(opcoes);
    ImagensCompartilhadas imagens(FonteDe(firmware));
    // Each printer is a run of one on the blocking driver, checked after its restart as --verify
    // does: back on the same port, it is not a new printer.
    const std::unique_ptr<Frota> frota =
        FrotaBloqueante({bancada.DestinoDe(*porta)}, 1, firmware->Oferta());
    const Parada::Registro chamaFora =
        Parada::DoPrograma().AoPedir([&frota] { frota->Interrompe(); });
    const std::vector<char> aAtualizar = frota->Identifica();
    std::optional<Progresso> barras;
    if (!opcoes.progressoJson) barras.emplace(stderr);
    Acompanhamento acompanhamento(barras ? &*barras : nullptr, opcoes.progressoJson,
                                  opcoes.passoProgresso, &historico);
    ConcluiSemTransferencia(*frota, aAtualizar, acompanhamento);
    if (aAtualizar.front() && Parada::DoPrograma().Pedida()) {
      AnotaInterrompida(frota->relatorios.front());
      acompanhamento.Conclui(frota->relatorios.front());
    } else if (aAtualizar.front()) {
      std::fprintf(stderr, "%s\n", Plano(frota->relatorios.front()).c_str());
      AtualizaComProgresso(*frota, aAtualizar, imagens, acompanhamento, barras ? &*barras : nullptr,
                           true);
    }
    bancada.Atendida(*porta);
    const RelatorioImpressora& r = frota->relatorios.front();
    if (opcoes.json || opcoes.progressoJson)
      ImprimeJson(r);
    else
      ImprimeLinha(r);
    std::fflush(stdout);
    saida = MaisGrave(saida, r.Saida());
    relatorios.push_back(r);
  }
  if (!opcoes.json && !opcoes.progressoJson) ImprimeResumo(relatorios);
  return saida;
}

}  // namespace zq417::cli
