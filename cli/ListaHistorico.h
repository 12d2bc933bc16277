// zq417 history: the updates recorded on this computer (update/Historico.h), oldest first.
#pragma once

#include <string>

namespace zq417::cli {

struct OpcoesHistorico {
  bool json = false;
  std::string desde;  // --since: "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM[:SS][Z]", UTC; empty: all
  std::string alvo;   // --printer: a port or ADDRESS[:PORT] as given to update; empty: all
};

// Prints the history, newest last, one line (or JSON object) per printer's update. Lines that are
// not whole records are skipped, each with a warning on standard error. Returns SaidaSucesso, or
// SaidaUso for a date it cannot read, or SaidaEntradaSaida when the file cannot be read.
int ListaHistorico(const OpcoesHistorico& opcoes);

// The instant --since names, as the history writes times ("2026-01-31T00:00:00Z"); empty when the
// text is no such date. Pure.
std::string InicioDoPeriodo(const std::string& texto);

}  // namespace zq417::cli
