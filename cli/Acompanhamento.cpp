/*
 * Turns the steps of each visit into bar updates and JSON lines, and its final report into a
 * history record. Mostra keeps one Andamento per report, keyed by the report's address, so the
 * same object must be passed from Iniciou to Concluiu, which erases the entry. One mutex covers
 * that map, the lines on standard output and the history warning flag.
 */
#include "Acompanhamento.h"

#include <cmath>
#include <cstdio>

#include "Parada.h"

namespace zq417::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Seconds to the millisecond: the events need no more.
double Desde(Clock::time_point inicio) {
  return std::round(std::chrono::duration<double>(Clock::now() - inicio).count() * 1000) / 1000;
}

nlohmann::ordered_json Evento(const char* tipo, const std::string& alvo) {
  return {{"schema", VersaoEsquema}, {"event", tipo}, {"target", alvo}};
}

}  // namespace

// A passo of zero or less becomes 10, since Mostra divides by it.
Acompanhamento::Acompanhamento(Progresso* barras, bool eventos, int passo,
                               const Historico* historico)
    : barras_(barras), eventos_(eventos), passo_(passo > 0 ? passo : 10), historico_(historico) {}

// From its entry packet until its transfer is over, the printer counts among those a request to
// stop waits for, and keeps the computer up.
void Acompanhamento::EntraEmModo(const RelatorioVisita& r) {
  Parada::DoPrograma().Entrou(r.alvo);
}

void Acompanhamento::SaiDeModo(const RelatorioVisita& r) {
  Parada::DoPrograma().Saiu(r.alvo);
}

void Acompanhamento::Mostra(const RelatorioVisita& r, const ProgressoVisita& progresso) {
  using P = ProgressoVisita::Tipo;
  std::lock_guard trava(mutex_);
  Andamento& a = andamentos_[&r];
  switch (progresso.tipo) {
    case P::Iniciou:
      a.inicio = Clock::now();
      if (barras_) a.barra = barras_->Inicia(r.alvo);
      if (eventos_) {
        auto j = Evento("started", r.alvo);
        j["model"] = r.modelo;
        j["old_version"] = r.versaoAntes;
        j["old_date"] = r.dataAntes;
        Emite(j);
      }
      break;
    case P::Entrou:
      if (barras_) barras_->Apagando(a.barra);
      if (eventos_) {
        auto j = Evento("entry", r.alvo);
        j["elapsed_s"] = Desde(a.inicio);
        Emite(j);
      }
      break;
    case P::Pronta:
      a.total = progresso.numero;
      if (barras_) barras_->Pronta(a.barra, a.total);
      break;
    case P::Bloco: {
      if (barras_) barras_->Bloco(a.barra, progresso.numero);
      // A restart goes back to block 0: its steps are told again.
      const int passo = a.total > 0 ? progresso.numero * 100 / a.total / passo_ : 0;
      // With 200 blocks and passo_ 10, block 39 gives 19 / 10 = 1 and block 40 gives 20 / 10 = 2,
      // so block 40 emits. The initial -1 makes the first block emit too, and testing for a
      // difference, not growth, lets a restart's lower step through.
      if (passo != a.ultimoPasso) {
        a.ultimoPasso = passo;
        EmiteBloco(r, a, progresso.numero);
      }
      break;
    }
    case P::BlocosEnviados:
      if (barras_) barras_->Enviados(a.barra);
      // Skips the step test, so the events reach the last block whatever step was told before.
      EmiteBloco(r, a, a.total);
      break;
    case P::Verificando:
      if (barras_) barras_->Verificando(a.barra);
      break;
    case P::Concluiu:
      // The number is still -1 when no bar was begun for this visit.
      if (barras_ && a.barra >= 0)
        barras_->Conclui(a.barra, r.resultado == ResultadoComando::Atualizada, LinhaDoResultado(r));
      if (eventos_ && r.iniciada) {
        auto j = Evento("finished", r.alvo);
        j["result"] = Descreve(r.resultado).json;
        j["exit_code"] = r.Saida();
        j["duration_s"] = std::round(r.segundos * 1000) / 1000;
        Emite(j);
      }
      andamentos_.erase(&r);
      break;
  }
}

void Acompanhamento::EmiteBloco(const RelatorioVisita& r, const Andamento& a, int bloco) {
  if (!eventos_) return;
  auto j = Evento("block", r.alvo);
  j["block"] = bloco;
  j["blocks"] = a.total;
  j["percent"] = a.total > 0 ? bloco * 100 / a.total : 0;
  j["elapsed_s"] = Desde(a.inicio);
  Emite(j);
}

void Acompanhamento::Emite(const nlohmann::ordered_json& evento) {
  // The replace handler substitutes invalid UTF-8, where the default one would throw; indent -1
  // keeps the object on one line.
  const std::string linha =
      evento.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::fputs(linha.c_str(), stdout);
  std::fflush(stdout);
}

// A history that cannot be written is said once, not once per printer; the update goes on.
void Acompanhamento::Registra(const RelatorioVisita& r) {
  if (historico_ == nullptr) return;
  std::string erro;
  if (historico_->Registra(RegistroDaVisita(r, std::chrono::system_clock::now()), &erro)) return;
  // The history write above runs without this lock, which is taken just so that one thread alone
  // finds the flag unset.
  std::lock_guard trava(mutex_);
  if (std::exchange(avisouHistorico_, true)) return;
  std::fprintf(stderr, "Aviso: não foi possível registrar a atualização no histórico: %s\n",
               erro.c_str());
}

}  // namespace zq417::cli
