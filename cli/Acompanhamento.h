// What is told of each printer while `zq417 update` runs and once it ends: the bars on the terminal
// (cli/Progresso.h), the JSON progress events of --progress-json on standard output, and its line
// in the history of updates (update/Historico.h). Both runners (cli/Frota.h) and the bench report
// here, from any thread.
#pragma once

#include <memory>
#include <mutex>

#include "Atualizar.h"
#include "Progresso.h"
#include "driver/CondutorBloqueante.h"
#include "update/Historico.h"

namespace zq417::cli {

class Acompanhamento {
 public:
  // `barras`: where the bars are drawn, none when null. `eventos`: the JSON events, one line each
  // on standard output, with a block event every `passo` percent. `historico`: where each final
  // report is recorded; none when null. Those given outlive this.
  Acompanhamento(Progresso* barras, bool eventos, int passo, const Historico* historico);

  // A printer's update begins: the "started" event. What its transfer reports is to go to the
  // observer returned (bars, "entry" and "block" events), which lives until its transfer ends.
  std::unique_ptr<ObservadorTransferencia> Inicia(RelatorioImpressora& relatorio);
  // A printer's report is final: the "finished" event when its update began, and its line in the
  // history, whose failure the report keeps (erroHistorico). Called once per printer of an update,
  // whatever became of it.
  void Conclui(RelatorioImpressora& relatorio);

  // One JSON object on a line of standard output, flushed, never inside another's line.
  void Emite(const nlohmann::ordered_json& evento);
  bool Eventos() const { return eventos_; }
  int Passo() const { return passo_; }

 private:
  Progresso* barras_;
  bool eventos_;
  int passo_;
  const Historico* historico_;
  std::mutex saida_;
};

// The report's object in the JSON output of `update` and of the bench.
nlohmann::ordered_json JsonDoRelatorio(const RelatorioImpressora& relatorio);

}  // namespace zq417::cli
