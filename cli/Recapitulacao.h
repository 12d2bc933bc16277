// What a person reads at the start and at the end of a run of `zq417 update`, made from the
// visits' reports: at the start, how many printers were found and what will be done to them; at
// the end, the recap: the counts by result, every printer that needs attention with what to do
// next, and one command that tries again only those.
#pragma once

#include <string>
#include <vector>

#include "visit/RelatorioVisita.h"

namespace zq417::cli {

// After the identifications: "3 impressoras: 2 a atualizar, 1 não encontrada.", then what will be
// done to each (up to ten printers), or the updates grouped by model and versions. `aAtualizar`:
// the visits that wait for the answer. Lines of at most `largura` characters.
std::string Apresentacao(const std::vector<const RelatorioVisita*>& relatorios,
                         const std::vector<bool>& aAtualizar, std::size_t largura);

// How the run was asked for, to say it again for the printers that need it.
struct ComandoDeNovo {
  std::vector<std::string> opcoes;  // e.g. "--verify", "--check"
  std::string pasta;                // where a targets file for many printers goes
};

// The recap of a run (`plano`: --check's), each line at most `largura` characters.
std::string Recapitulacao(const std::vector<RelatorioVisita>& relatorios, bool plano,
                          const ComandoDeNovo& deNovo, std::size_t largura);

// "2 atualizadas, 1 não encontrada": the counts by result, most serious first.
std::string Contagem(const std::vector<RelatorioVisita>& relatorios);

}  // namespace zq417::cli
