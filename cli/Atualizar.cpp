#include "Atualizar.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "Bancada.h"
#include "CodigosSaida.h"
#include "Paralelo.h"
#include "Progresso.h"
#include "common/Citacao.h"
#include "common/Relogio.h"
#include "ident/Identificacao.h"
#include "printer/Impressora.h"
#include "update/Imagens.h"
#include "update/Textos.h"
#include "update/Transferencia.h"

namespace zq417::cli {

namespace {

// --verify: the printer restarts with its new firmware after a good update. It is looked for
// again once a second (a restart takes a few seconds, and each look opens the link anew) until a
// minute has passed, far longer than any healthy restart.
constexpr std::chrono::milliseconds EsperaVoltaMaxima{60000};
constexpr std::chrono::milliseconds PausaEntreProcurasVolta{1000};

using Clock = std::chrono::steady_clock;

// Images are loaded, checked and prepared once per model, then shared read-only.
class ImagensCompartilhadas {
 public:
  explicit ImagensCompartilhadas(FonteImagem fonte) : fonte_(std::move(fonte)) {}
  ImagemParaEnvio operator()(const ModeloImpressora& modelo) {
    std::lock_guard trava(mutex_);
    auto it = cache_.find(modelo.Codigo);
    if (it == cache_.end()) it = cache_.emplace(modelo.Codigo, fonte_(modelo)).first;
    return it->second;
  }

 private:
  FonteImagem fonte_;
  std::mutex mutex_;
  std::map<int, ImagemParaEnvio> cache_;
};

// The transfer's progress, drawn on the terminal.
class ObservadorLinha final : public ObservadorTransferencia {
 public:
  ObservadorLinha(cli::Progresso& progresso, const std::string& alvo)
      : progresso_(progresso), alvo_(alvo) {}
  void ImpressoraPronta(int totalBlocos) override {
    indice_ = progresso_.Inicia(alvo_, totalBlocos);
  }
  void EnviandoBloco(int bloco) override { progresso_.Bloco(indice_, bloco); }
  void BlocosEnviados() override { progresso_.Conclui(indice_); }

 private:
  cli::Progresso& progresso_;
  std::string alvo_;
  int indice_ = -1;
};

// One printer of the run: what is done to it, and its row of the report.
class Tarefa {
 public:
  explicit Tarefa(const Destino& destino) : destino_(destino) {
    relatorio.alvo = destino.Texto;
    impressora_.DefineRotulo(destino.Texto);
  }

  // Opens the link and identifies the printer. False when there is nothing to send it.
  bool Identifica() {
    std::string erro;
    switch (impressora_.AbreEIdentifica(destino_, RelogioReal(), erro)) {
      case Alcance::NaoEncontrada:
        return Fim(ResultadoComando::NaoEncontrada, erro);
      case Alcance::NaoIdentificada:
        return Fim(ResultadoComando::NaoIdentificada, erro);
      case Alcance::Identificada:
        break;
    }
    const Identificacao& id = impressora_.Resultado();
    relatorio.modelo = id.NomeModelo;
    relatorio.codigo = id.ModeloDetectado;
    // The printer's own bytes, shown safely.
    relatorio.versaoAntes = Citacao(id.Versao());
    relatorio.dataAntes = Citacao(id.DataCurta());
    if (!id.AtualizacaoDisponivel())
      return Fim(ResultadoComando::JaAtualizada, std::string(TextoVersaoAtualizada));
    return true;
  }

  std::string Plano() const {
    const ModeloImpressora& m = *ModeloPorCodigo(impressora_.Resultado().ModeloDetectado);
    return relatorio.alvo + ": " + relatorio.modelo + " " + relatorio.versaoAntes + " (" +
           relatorio.dataAntes + ") -> " + VersaoOferecida(m);
  }

  void Cancela() { Fim(ResultadoComando::Cancelada, "Atualização cancelada."); }
  // The transfer went through: the printer is to be checked after its restart.
  bool Atualizada() const { return relatorio.resultado == ResultadoComando::Atualizada; }

  void Transfere(ImagensCompartilhadas& imagens, cli::Progresso& progresso) {
    ObservadorLinha observador(progresso, relatorio.alvo);
    const auto inicio = Clock::now();
    const Desfecho desfecho = impressora_.Atualiza(
        RelogioReal(), observador, [&imagens](const ModeloImpressora& m) { return imagens(m); });
    relatorio.segundos = std::chrono::duration<double>(Clock::now() - inicio).count();
    relatorio.reenvios = desfecho.Reenvios;
    relatorio.reinicios = desfecho.Reinicios;
    std::string mensagem = desfecho.Texto;
    if (!desfecho.Detalhe.empty()) mensagem += " (" + desfecho.Detalhe + ")";
    const DescricaoResultado& d = desfecho.Descricao();
    // The window says nothing when the printer gave no verdict on the end; a terminal needs words.
    if (mensagem.empty() && d.emModoAtualizacao)
      mensagem = "A impressora não confirmou o fim da transferência.";
    Fim(d.comando, mensagem);
  }

  // Waits for the printer to come back with its new firmware and identifies it again.
  void Verifica() {
    impressora_.Fecha();
    const ModeloImpressora& modelo = *ModeloPorCodigo(impressora_.Resultado().ModeloDetectado);
    const auto prazo = Clock::now() + EsperaVoltaMaxima;
    relatorio.verificada = false;
    bool respondeu = false;
    while (Clock::now() < prazo) {
      RelogioReal().Pausa(PausaEntreProcurasVolta);
      zq417::Impressora depois;
      depois.DefineRotulo(destino_.Texto);
      std::string erro;
      if (depois.AbreEIdentifica(destino_, RelogioReal(), erro) != Alcance::Identificada) continue;
      const Identificacao& id = depois.Resultado();
      respondeu = true;
      relatorio.verificada = id.DataCurta() == modelo.DataVersao;
      relatorio.mensagem +=
          " Verificada: " + Citacao(id.Versao()) + " (" + Citacao(id.DataCurta()) + ").";
      break;
    }
    if (!*relatorio.verificada) {
      relatorio.resultado = ResultadoComando::VerificacaoFalhou;
      if (!respondeu) relatorio.mensagem += " A impressora não voltou a responder.";
    }
  }

  RelatorioImpressora relatorio;

 private:
  bool Fim(ResultadoComando resultado, std::string mensagem) {
    relatorio.resultado = resultado;
    relatorio.mensagem = std::move(mensagem);
    return false;
  }

  Destino destino_;
  zq417::Impressora impressora_;
};

bool PerguntaConfirmacao() {
  std::fprintf(stderr, "%s [s/N] ", TextoConfirmaAtualizacao.data());
  std::fflush(stderr);
  std::string resposta;
  if (!std::getline(std::cin, resposta)) return false;
  return resposta == "s" || resposta == "S" || resposta == "sim" || resposta == "Sim";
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

void ImprimeResumo(const std::vector<std::unique_ptr<Tarefa>>& impressoras) {
  std::printf("\n%s %s %s %s %s %s\n", Coluna("Impressora", 22).c_str(),
              Coluna("Modelo", 10).c_str(), Coluna("Versão anterior", 22).c_str(),
              Coluna("Resultado", 32).c_str(), Coluna("Duração", 8).c_str(), "Reenvios/Reinícios");
  for (const auto& i : impressoras) {
    const RelatorioImpressora& r = i->relatorio;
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
  std::vector<std::unique_ptr<Tarefa>> impressoras;
  for (const auto& d : opcoes.destinos) impressoras.push_back(std::make_unique<Tarefa>(d));

  // Who is there, and what each needs.
  std::vector<char> aAtualizar(impressoras.size(), 0);
  ParaCada(impressoras.size(), opcoes.jobs,
           [&](std::size_t i) { aAtualizar[i] = impressoras[i]->Identifica() ? 1 : 0; });
  bool algumaAtualizar = false;
  for (std::size_t i = 0; i < impressoras.size(); ++i) {
    const auto& r = impressoras[i]->relatorio;
    if (aAtualizar[i]) {
      std::fprintf(stderr, "%s\n", impressoras[i]->Plano().c_str());
      algumaAtualizar = true;
    } else {
      std::fprintf(stderr, "%s: %s\n", r.alvo.c_str(), r.mensagem.c_str());
    }
  }

  if (algumaAtualizar && !opcoes.sim && !PerguntaConfirmacao()) {
    for (std::size_t i = 0; i < impressoras.size(); ++i)
      if (aAtualizar[i]) impressoras[i]->Cancela();
    std::fill(aAtualizar.begin(), aAtualizar.end(), 0);
  }

  ImagensCompartilhadas imagens(FonteDasOrigens(OrigensImagem()));
  Progresso progresso(stderr);
  ParaCada(impressoras.size(), opcoes.jobs, [&](std::size_t i) {
    if (!aAtualizar[i]) return;
    impressoras[i]->Transfere(imagens, progresso);
    if (opcoes.verificar && impressoras[i]->Atualizada()) impressoras[i]->Verifica();
  });
  progresso.Fecha();

  int saida = SaidaSucesso;
  for (const auto& i : impressoras) saida = MaisGrave(saida, i->relatorio.Saida());
  if (opcoes.json) {
    for (const auto& i : impressoras) ImprimeJson(i->relatorio);
  } else {
    ImprimeResumo(impressoras);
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
  std::vector<std::unique_ptr<Tarefa>> impressoras;
  int saida = SaidaSucesso;
  while (const std::optional<std::string> porta = bancada.Proxima()) {
    auto tarefa = std::make_unique<Tarefa>(bancada.DestinoDe(*porta));
    if (tarefa->Identifica()) {
      std::fprintf(stderr, "%s\n", tarefa->Plano().c_str());
      Progresso progresso(stderr);
      tarefa->Transfere(imagens, progresso);
      progresso.Fecha();
      // Back after its restart, on the same port: not a new printer.
      if (tarefa->Atualizada()) tarefa->Verifica();
    }
    bancada.Atendida(*porta);
    if (opcoes.json)
      ImprimeJson(tarefa->relatorio);
    else
      ImprimeLinha(tarefa->relatorio);
    std::fflush(stdout);
    saida = MaisGrave(saida, tarefa->relatorio.Saida());
    impressoras.push_back(std::move(tarefa));
  }
  if (!opcoes.json) ImprimeResumo(impressoras);
  return saida;
}

}  // namespace zq417::cli
