#include "Acompanhamento.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "Parada.h"

namespace zq417::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Seconds to the millisecond: the reports need no more.
double Milissegundos(double segundos) {
  return std::round(segundos * 1000) / 1000;
}

double Desde(Clock::time_point inicio) {
  return Milissegundos(std::chrono::duration<double>(Clock::now() - inicio).count());
}

nlohmann::ordered_json Evento(const char* tipo, const std::string& alvo) {
  return {{"schema", VersaoEsquema}, {"event", tipo}, {"target", alvo}};
}

// One printer's transfer as it goes: its bar, and its events.
class Observador final : public ObservadorTransferencia {
 public:
  Observador(Acompanhamento& acompanhamento, Progresso* barras, std::string alvo)
      : acompanhamento_(acompanhamento), barras_(barras), alvo_(std::move(alvo)) {}

  ~Observador() override {
    if (entrou_) Parada::DoPrograma().Saiu(alvo_);
  }
  Observador(const Observador&) = delete;
  Observador& operator=(const Observador&) = delete;

  // From its entry packet until this observer goes with the transfer's end, the printer counts
  // among those a request to stop waits for, and keeps the computer up.
  void EnviandoEntrada() override {
    if (entrou_) return;  // a transfer begun again over a new connection
    entrou_ = true;
    Parada::DoPrograma().Entrou(alvo_);
  }
  void EntrouEmModoAtualizacao() override {
    if (!acompanhamento_.Eventos()) return;
    auto j = Evento("entry", alvo_);
    j["elapsed_s"] = Desde(inicio_);
    acompanhamento_.Emite(j);
  }
  void ImpressoraPronta(int totalBlocos) override {
    total_ = totalBlocos;
    if (barras_) indice_ = barras_->Inicia(alvo_, totalBlocos);
  }
  void EnviandoBloco(int bloco) override {
    if (barras_) barras_->Bloco(indice_, bloco);
    // A restart goes back to block 0: its steps are told again.
    const int passo = total_ > 0 ? bloco * 100 / total_ / acompanhamento_.Passo() : 0;
    if (passo != ultimoPasso_) {
      ultimoPasso_ = passo;
      EmiteBloco(bloco);
    }
  }
  void BlocosEnviados() override {
    if (barras_) barras_->Conclui(indice_);
    EmiteBloco(total_);
  }

 private:
  void EmiteBloco(int bloco) {
    if (!acompanhamento_.Eventos()) return;
    auto j = Evento("block", alvo_);
    j["block"] = bloco;
    j["blocks"] = total_;
    j["percent"] = total_ > 0 ? bloco * 100 / total_ : 0;
    j["elapsed_s"] = Desde(inicio_);
    acompanhamento_.Emite(j);
  }

  Acompanhamento& acompanhamento_;
  Progresso* barras_;
  std::string alvo_;
  Clock::time_point inicio_ = Clock::now();
  int indice_ = -1;  // of its bar
  int total_ = 0;
  int ultimoPasso_ = -1;
  bool entrou_ = false;
};

// A history that cannot be written is said once, not once per printer; the update goes on.
std::atomic<bool> avisoHistorico{false};

}  // namespace

nlohmann::ordered_json JsonDoRelatorio(const RelatorioImpressora& r) {
  nlohmann::ordered_json j{{"schema", VersaoEsquema},
                           {"target", r.alvo},
                           {"model", r.modelo},
                           {"code", r.codigo},
                           {"old_version", r.versaoAntes},
                           {"old_date", r.dataAntes},
                           {"result", Descreve(r.resultado).json},
                           {"message", r.mensagem},
                           {"duration_s", Milissegundos(r.segundos)},
                           {"resends", r.reenvios},
                           {"restarts", r.reinicios},
                           {"exit_code", r.Saida()},
                           {"image", nullptr}};
  if (r.imagem) j["image"] = JsonDaImagem(*r.imagem);
  if (r.verificada) j["verified"] = *r.verificada;
  if (r.dataVerificada) j["verified_date"] = *r.dataVerificada;
  // Whether its line reached the history: null when it did (or none was to be written).
  j["history_error"] = r.erroHistorico ? nlohmann::ordered_json(*r.erroHistorico) : nullptr;
  return j;
}

Acompanhamento::Acompanhamento(Progresso* barras, bool eventos, int passo,
                               const Historico* historico)
    : barras_(barras), eventos_(eventos), passo_(passo > 0 ? passo : 10), historico_(historico) {}

std::unique_ptr<ObservadorTransferencia> Acompanhamento::Inicia(RelatorioImpressora& r) {
  r.iniciada = true;
  if (eventos_) {
    auto j = Evento("started", r.alvo);
    j["model"] = r.modelo;
    j["old_version"] = r.versaoAntes;
    j["old_date"] = r.dataAntes;
    Emite(j);
  }
  return std::make_unique<Observador>(*this, barras_, r.alvo);
}

void Acompanhamento::Conclui(RelatorioImpressora& r) {
  if (eventos_ && r.iniciada) {
    auto j = Evento("finished", r.alvo);
    j["result"] = Descreve(r.resultado).json;
    j["exit_code"] = r.Saida();
    j["duration_s"] = Milissegundos(r.segundos);
    Emite(j);
  }
  if (historico_ == nullptr) return;
  RegistroHistorico registro;
  registro.quando = std::chrono::system_clock::now();
  registro.alvo = r.alvo;
  registro.modelo = r.modelo;
  registro.codigo = r.codigo;
  registro.versaoAntes = r.versaoAntes;
  registro.dataAntes = r.dataAntes;
  registro.imagem = r.imagem;
  registro.emModoAtualizacao = r.EntrouEmModoAtualizacao();
  registro.resultado = std::string(Descreve(r.resultado).json);
  registro.saida = r.Saida();
  registro.mensagem = r.mensagem;
  registro.segundos = r.segundos;
  registro.reenvios = r.reenvios;
  registro.reinicios = r.reinicios;
  registro.dataDepois = r.dataVerificada;
  if (std::string erro; !historico_->Registra(registro, &erro)) {
    r.erroHistorico = erro;
    if (!avisoHistorico.exchange(true)) {
      std::lock_guard trava(saida_);
      std::fprintf(stderr, "Aviso: não foi possível registrar a atualização no histórico: %s\n",
                   erro.c_str());
    }
  }
}

void Acompanhamento::Emite(const nlohmann::ordered_json& evento) {
  const std::string linha =
      evento.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::lock_guard trava(saida_);
  std::fputs(linha.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace zq417::cli
