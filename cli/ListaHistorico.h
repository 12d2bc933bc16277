// zq417 history: the updates recorded on this computer (update/Historico.h), oldest first.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace zq417::cli {

struct OpcoesHistorico {
  bool json = false;
  std::string desde;  // --since: "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM[:SS][Z]", UTC; empty: all
  std::string alvo;   // --printer: a port or ADDRESS[:PORT] as given to update; empty: all
};

// Prints the history, newest last, one line (or JSON object) per printer's update, reading the file
// a piece at a time. Lines that are not whole records are skipped, each with a warning on standard
// error. Returns SaidaSucesso, or SaidaUso for a date it cannot read, or SaidaEntradaSaida when the
// file cannot be read (a FIFO or a device in its place, among others) or the system gives no
// folder for it.
int ListaHistorico(const OpcoesHistorico& opcoes);

// A record as the listing shows it, its lines each ended by a line feed: every field of the file
// (the user's own, which may have been edited) escaped. Pure.
std::string TextoDoRegistro(const nlohmann::json& registro);

// The instant --since names, as the history writes times ("2026-01-31T00:00:00Z"); empty when the
// text is no such date. Pure.
std::string InicioDoPeriodo(const std::string& texto);

}  // namespace zq417::cli
