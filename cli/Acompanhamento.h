// What the command line does for each visit while `zq417 update` runs (printer/ConducaoVisita.h's
// FrenteVisita): shows its progress (the bars on the terminal, cli/Progresso.h, or the JSON events
// of --progress-json on standard output), counts a printer in update mode among those a request to
// stop waits for, which keeps the computer up (cli/Parada.h), and records each final report in the
// history of updates (update/Historico.h). Both drivers (cli/Frota.h) and the bench call it, from
// any thread.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "Progresso.h"
#include "printer/ConducaoVisita.h"
#include "update/Historico.h"

namespace zq417::cli {

class Acompanhamento final : public FrenteVisita {
 public:
  // `barras`: where the bars are drawn, none when null. `eventos`: the JSON events, one line each
  // on standard output, with a block event every `passo` percent. `historico`: where each final
  // report is recorded; none when null. Those given outlive this.
  Acompanhamento(Progresso* barras, bool eventos, int passo, const Historico* historico);

  void EntraEmModo(const RelatorioVisita& relatorio) override;
  void SaiDeModo(const RelatorioVisita& relatorio) override;
  void Mostra(const RelatorioVisita& relatorio, const ProgressoVisita& progresso) override;
  void Registra(const RelatorioVisita& relatorio) override;
  // Why the report's line could not be written to the history; none when it was.
  std::optional<std::string> ErroHistorico(const RelatorioVisita& relatorio);

 private:
  // One printer's update as it is shown.
  struct Andamento {
    std::chrono::steady_clock::time_point inicio;  // the "started" event
    int barra = -1;                                // its bar's number
    int total = 0;                                 // blocks
    int ultimoPasso = -1;                          // of the block events
  };
  // One JSON object on a line of standard output, flushed, never inside another's line; with the
  // lock held.
  void Emite(const nlohmann::ordered_json& evento);
  void EmiteBloco(const RelatorioVisita& r, const Andamento& a, int bloco);

  Progresso* barras_;
  bool eventos_;
  int passo_;
  const Historico* historico_;
  std::mutex mutex_;  // what follows, and standard output's lines
  std::unordered_map<const RelatorioVisita*, Andamento> andamentos_;  // looked up at every block
  std::map<const RelatorioVisita*, std::string> errosHistorico_;
  bool avisouHistorico_ = false;
};

}  // namespace zq417::cli
