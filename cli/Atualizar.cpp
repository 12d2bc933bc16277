#include "Atualizar.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "CodigosSaida.h"
#include "Identificacao.h"
#include "Imagens.h"
#include "Progresso.h"
#include "Relogio.h"
#include "Tempos.h"
#include "Textos.h"
#include "Transferencia.h"

namespace zq417::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Runs fn(0..n-1) on at most `jobs` threads; one item's failure never stops another.
template <typename F>
void ParaCada(std::size_t n, int jobs, F fn) {
  std::atomic<std::size_t> proximo{0};
  std::vector<std::thread> fios;
  const std::size_t quantos = std::min<std::size_t>(n, static_cast<std::size_t>(std::max(1, jobs)));
  for (std::size_t t = 0; t < quantos; ++t) {
    fios.emplace_back([&] {
      for (std::size_t i; (i = proximo++) < n;) fn(i);
    });
  }
  for (auto& f : fios) f.join();
}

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

// The transfer's questions, answered for the command line.
class ObservadorLinha final : public ObservadorTransferencia {
 public:
  ObservadorLinha(cli::Progresso& progresso, const std::string& alvo)
      : progresso_(progresso), alvo_(alvo) {}
  bool Confirma() override { return true; }  // asked once for all, before any transfer
  void EncerraDeteccao() override {}         // no detection runs here
  void Mensagem(std::string_view texto, std::string_view, IconeMensagem) override {
    mensagem = std::string(texto);
  }
  void MostraProgresso(int maximo) override { indice_ = progresso_.Inicia(alvo_, maximo); }
  void Progresso(int posicao) override { progresso_.Bloco(indice_, posicao); }
  void EscondeProgresso() override { progresso_.Conclui(indice_); }

  std::string mensagem;

 private:
  cli::Progresso& progresso_;
  std::string alvo_;
  int indice_ = -1;
};

class Impressora {
 public:
  explicit Impressora(const Destino& destino) : destino_(destino) {
    relatorio.alvo = destino.texto;
    link_.DefineRotulo(destino.texto);
  }

  // Opens the link and identifies the printer. False when there is nothing to send it.
  bool Identifica() {
    std::string erro;
    switch (AbreEIdentifica(link_, destino_, id_, erro)) {
      case Alcance::NaoEncontrada:
        return Fim("not_found", erro, SaidaNaoIdentificada);
      case Alcance::NaoIdentificada:
        return Fim("not_identified", erro, SaidaNaoIdentificada);
      case Alcance::Identificada:
        break;
    }
    relatorio.modelo = id_.NomeModelo;
    relatorio.codigo = id_.ModeloDetectado;
    relatorio.versaoAntes = id_.Versao();
    relatorio.dataAntes = id_.DataCurta();
    if (!id_.AtualizacaoDisponivel())
      return Fim("up_to_date", std::string(TextoVersaoAtualizada), SaidaJaAtualizada);
    return true;
  }

  std::string Plano() const {
    const ModeloImpressora& m = *ModeloPorCodigo(id_.ModeloDetectado);
    return relatorio.alvo + ": " + relatorio.modelo + " " + relatorio.versaoAntes + " (" +
           relatorio.dataAntes + ") -> " + VersaoOferecida(m);
  }

  void Cancela() { Fim("cancelled", "Atualização cancelada.", SaidaNaoAtualizada); }

  void Transfere(ImagensCompartilhadas& imagens, cli::Progresso& progresso) {
    ObservadorLinha observador(progresso, relatorio.alvo);
    Transferencia transferencia(link_, RelogioReal(), observador,
                                [&imagens](const ModeloImpressora& m) { return imagens(m); });
    const auto inicio = Clock::now();
    std::optional<ResultadoTransferencia> resultado;
    std::string erro;
    try {
      resultado = transferencia.Executa(id_);
    } catch (const ErroSocket& e) {
      erro = e.what();
    }
    relatorio.segundos = std::chrono::duration<double>(Clock::now() - inicio).count();
    relatorio.reenvios = transferencia.Reenvios();
    relatorio.reinicios = transferencia.Reinicios();
    if (!resultado) {
      const bool emModo = transferencia.EmModoAtualizacao();
      Fim(emModo ? "failed_in_update_mode" : "failed", erro,
          emModo ? SaidaEmModoAtualizacao : SaidaNaoAtualizada);
      return;
    }
    const DescricaoResultado& d = Descreve(*resultado);
    std::string mensagem = observador.mensagem;
    if (*resultado == ResultadoTransferencia::Sucesso) {
      Fim("updated", mensagem, SaidaSucesso);
    } else if (*resultado == ResultadoTransferencia::ImagemInvalida) {
      Fim("image_error", mensagem, SaidaImagem);
    } else if (d.emModoAtualizacao) {
      if (mensagem.empty()) mensagem = "A impressora não confirmou o fim da transferência.";
      Fim("failed_in_update_mode", mensagem, SaidaEmModoAtualizacao);
    } else {
      Fim("failed", mensagem, SaidaNaoAtualizada);
    }
  }

  // Waits for the printer to come back with its new firmware and identifies it again.
  void Verifica() {
    link_.FechaPorta();
    const ModeloImpressora& modelo = *ModeloPorCodigo(id_.ModeloDetectado);
    const auto prazo = Clock::now() + tempos::EsperaVoltaMaxima;
    relatorio.verificada = false;
    while (Clock::now() < prazo) {
      RelogioReal().Pausa(tempos::PausaEntreProcurasVolta);
      PrinterLink novo;
      novo.DefineRotulo(destino_.texto);
      Identificacao depois;
      std::string erro;
      if (AbreEIdentifica(novo, destino_, depois, erro) != Alcance::Identificada) continue;
      relatorio.verificada = depois.DataCurta() == modelo.DataVersao;
      relatorio.mensagem += " Verificada: " + depois.Versao() + " (" + depois.DataCurta() + ").";
      break;
    }
    if (!*relatorio.verificada) {
      relatorio.resultado = "verify_failed";
      relatorio.saida = SaidaVerificacao;
      if (relatorio.mensagem.find("Verificada") == std::string::npos)
        relatorio.mensagem += " A impressora não voltou a responder.";
    }
  }

  RelatorioImpressora relatorio;

 private:
  bool Fim(const char* resultado, std::string mensagem, int saida) {
    relatorio.resultado = resultado;
    relatorio.mensagem = std::move(mensagem);
    relatorio.saida = saida;
    return false;
  }

  Destino destino_;
  PrinterLink link_;
  Identificacao id_;
};

bool PerguntaConfirmacao() {
  std::fprintf(stderr, "%s [s/N] ", TextoConfirmaAtualizacao.data());
  std::fflush(stderr);
  std::string resposta;
  if (!std::getline(std::cin, resposta)) return false;
  return resposta == "s" || resposta == "S" || resposta == "sim" || resposta == "Sim";
}

const char* Legivel(const std::string& resultado) {
  static const std::map<std::string, const char*> nomes = {
      {"updated", "atualizada"},
      {"up_to_date", "já atualizada"},
      {"not_found", "não encontrada"},
      {"not_identified", "não identificada"},
      {"cancelled", "cancelada"},
      {"image_error", "erro na imagem"},
      {"failed", "falhou (impressora intacta)"},
      {"failed_in_update_mode", "FALHOU em modo de atualização"},
      {"verify_failed", "atualização não confirmada"}};
  const auto it = nomes.find(resultado);
  return it == nomes.end() ? resultado.c_str() : it->second;
}

// Pads to `largura` characters (not bytes: the texts are UTF-8).
std::string Coluna(const std::string& texto, std::size_t largura) {
  std::size_t caracteres = 0;
  for (const char c : texto) caracteres += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return texto + std::string(largura > caracteres ? largura - caracteres : 0, ' ');
}

void ImprimeResumo(const std::vector<std::unique_ptr<Impressora>>& impressoras) {
  std::printf("\n%s %s %s %s %s %s\n", Coluna("Impressora", 22).c_str(),
              Coluna("Modelo", 10).c_str(), Coluna("Versão anterior", 22).c_str(),
              Coluna("Resultado", 32).c_str(), Coluna("Duração", 8).c_str(), "Reenvios/Reinícios");
  for (const auto& i : impressoras) {
    const RelatorioImpressora& r = i->relatorio;
    const std::string antes =
        r.versaoAntes.empty() ? "-" : r.versaoAntes + " (" + r.dataAntes + ")";
    std::string resultado = Legivel(r.resultado);
    if (r.verificada && *r.verificada) resultado += " e verificada";
    char duracao[32];
    std::snprintf(duracao, sizeof duracao, "%.1f s", r.segundos);
    std::printf("%s %s %s %s %s %d/%d\n", Coluna(r.alvo, 22).c_str(),
                Coluna(r.modelo.empty() ? "-" : r.modelo, 10).c_str(), Coluna(antes, 22).c_str(),
                Coluna(resultado, 32).c_str(), Coluna(duracao, 8).c_str(), r.reenvios, r.reinicios);
    if (!r.mensagem.empty() && r.resultado != "updated" && r.resultado != "up_to_date")
      std::printf("    %s\n", r.mensagem.c_str());
  }
}

void ImprimeJson(const RelatorioImpressora& r) {
  nlohmann::json j{{"target", r.alvo},        {"model", r.modelo},
                   {"code", r.codigo},        {"old_version", r.versaoAntes},
                   {"old_date", r.dataAntes}, {"result", r.resultado},
                   {"message", r.mensagem},   {"duration_s", r.segundos},
                   {"resends", r.reenvios},   {"restarts", r.reinicios},
                   {"exit_code", r.saida}};
  if (r.verificada) j["verified"] = *r.verificada;
  std::printf("%s\n", j.dump().c_str());
}

}  // namespace

int Atualizar(const OpcoesAtualizar& opcoes) {
  std::vector<std::unique_ptr<Impressora>> impressoras;
  for (const auto& d : opcoes.destinos) impressoras.push_back(std::make_unique<Impressora>(d));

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

  ImagensCompartilhadas imagens(FonteDaPasta(PastaFirmware()));
  Progresso progresso(stderr);
  ParaCada(impressoras.size(), opcoes.jobs, [&](std::size_t i) {
    if (!aAtualizar[i]) return;
    impressoras[i]->Transfere(imagens, progresso);
    if (opcoes.verificar && impressoras[i]->relatorio.resultado == "updated")
      impressoras[i]->Verifica();
  });
  progresso.Fecha();

  int saida = SaidaSucesso;
  for (const auto& i : impressoras) saida = MaisGrave(saida, i->relatorio.saida);
  if (opcoes.json) {
    for (const auto& i : impressoras) ImprimeJson(i->relatorio);
  } else {
    ImprimeResumo(impressoras);
  }
  return saida;
}

}  // namespace zq417::cli
