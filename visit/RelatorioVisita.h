// The report of one visit to a printer, and every output made from it: the command line's line and
// summary row, its --json and --check objects, the window's box, the history's line. Each output's
// rules are written once, here: what puts a printer in update mode, how the printer's bytes become
// text, the exit code of each outcome (the outcome table, update/Desfechos.h), the line
// "target: model version (date)".
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "update/Desfechos.h"
#include "update/Historico.h"
#include "update/ProcedenciaImagem.h"

namespace zq417 {

// What --check says an update would do to a printer.
enum class Plano {
  Atualizar,  // identified, with an older firmware and a usable image: it would be updated
  Atual,      // identified, up to date: nothing would be sent
  Falha,      // not reached, not identified, no usable image, called off: the result says which
};

struct RelatorioVisita {
  std::string alvo;     // the port or ADDRESS:PORT, as the user named it, quoted safely
  bool serial = false;  // on a serial port (else on the network)

  // The printer as identified; empty and 0 until it was.
  std::string modelo;
  int codigo = 0;
  std::string versaoAntes, dataAntes;  // its own bytes as text (TextoDaImpressora)
  std::string versaoNova, dataNova;    // of the image offered, which an update sends

  ResultadoComando resultado = ResultadoComando::NaoIdentificada;  // every way through sets it
  // How the update ended once it was asked for (the window's box comes from its row).
  std::optional<ResultadoTransferencia> desfecho;
  std::string texto;    // the outcome's words (the window's, which may span lines)
  std::string detalhe;  // the system's words behind it (a lost connection, a refused image)
  double segundos = 0;  // the update, from its start to the printer's last reply
  int reenvios = 0, reinicios = 0;
  bool iniciada = false;                    // the update began (after the confirmation)
  std::optional<ProcedenciaImagem> imagem;  // the image its transfer took, or --check would

  // Verification after the restart: whether the new date was seen, and what the printer said.
  std::optional<bool> verificada;
  std::optional<std::string> versaoVerificada, dataVerificada;

  // --check: what an update would do. The result is then what the plan found (a plan to update
  // carries Atualizada, what the update would give).
  std::optional<Plano> plano;

  // Why its line could not be written to the history, as the front end that wrote it found; none
  // when it was (or none was to be written).
  std::optional<std::string> erroHistorico;

  bool Identificada() const { return codigo != 0; }
  // The printer heard the update entry whole: it took, waits for, or may wait for its image (an
  // entry with no answer is an unknown state, and counts as in update mode). A plan sent nothing
  // past identification.
  bool EmModoAtualizacao() const { return !plano && Descreve(resultado).emModoAtualizacao; }
  int Saida() const { return Descreve(resultado).saida; }
  // The outcome's words, the system's words in parentheses, and what verification found; its
  // lines are the window's.
  std::string Mensagem() const;
  // What the technician does next (the outcome table's), empty when nothing; a plan to update or a
  // printer up to date needs nothing.
  std::string_view ProximoPasso() const;
};

// Words whose lines end with \r\n or \n (the window's), on one line of a terminal.
std::string EmUmaLinha(const std::string& texto);

// "10.0.0.7:50000: ZQ417 L 03.10.00 (01/02/2016)": the printer as identified, or its target alone.
std::string Apresentacao(const RelatorioVisita& r);
// What an update will do: "TARGET: MODEL VERSION (DATE) -> VERSION (DATE)".
std::string LinhaDoPlanoDeAtualizacao(const RelatorioVisita& r);
// The outcome on one line, as soon as it is known.
std::string LinhaDoResultado(const RelatorioVisita& r);

// --check: the plan's word in JSON ("update", "current", or the result's), its exit code, and its
// line.
std::string_view PalavraDoPlano(const RelatorioVisita& r);
int SaidaDoPlano(const RelatorioVisita& r);
std::string LinhaDoPlano(const RelatorioVisita& r);

// The objects of `update --json` and `update --check --json`.
nlohmann::ordered_json JsonDaVisita(const RelatorioVisita& r);
nlohmann::ordered_json JsonDoPlano(const RelatorioVisita& r);

// The history's record of the visit, at `quando`.
RegistroHistorico RegistroDaVisita(const RelatorioVisita& r,
                                   std::chrono::system_clock::time_point quando);

// The window's box at the end of an update: none when the outcome has no message.
struct CaixaDaVisita {
  std::string titulo, texto;
  IconeMensagem icone = IconeMensagem::Erro;
};
std::optional<CaixaDaVisita> CaixaDe(const RelatorioVisita& r);

}  // namespace zq417
