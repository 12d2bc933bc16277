// How each outcome is told, in one table (Desfechos.cpp): the window's message (text, caption,
// icon), whether the program ends, and what the command line reports for it (its result, that
// result's words, its exit code, and whether the printer heard the update entry). A new outcome is
// one new row. The command line's other exit codes are here too, so that every exit code is written
// once.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "protocol/MaquinaTransferencia.h"

namespace zq417 {

// The command line's exit codes; its help lists them (CodigosDeSaida), and so do the documents for
// IT and the technician.
inline constexpr int SaidaSucesso = 0;          // identified; updated
inline constexpr int SaidaNaoIdentificada = 2;  // not found, not identified
inline constexpr int SaidaJaAtualizada = 3;     // up to date: nothing sent
// Failed after the printer entered update mode, or may have: it needs attention.
inline constexpr int SaidaEmModoAtualizacao = 4;
inline constexpr int SaidaNaoAtualizada = 5;  // failed or refused before: printer untouched
inline constexpr int SaidaVerificacao = 6;    // updated, but --verify did not see the new date
inline constexpr int SaidaUso = 64;           // wrong arguments
inline constexpr int SaidaImagem = 65;        // firmware image missing or wrong
inline constexpr int SaidaEntradaSaida = 74;  // the history file cannot be read

// Each exit code with its words for the help.
struct CodigoDeSaida {
  int codigo;
  std::string_view texto;
};
std::span<const CodigoDeSaida> CodigosDeSaida();

// With several printers the run exits with the most serious code among them, in this order.
inline constexpr std::initializer_list<int> Gravidade = {
    SaidaEmModoAtualizacao, SaidaVerificacao,  SaidaImagem, SaidaNaoAtualizada,
    SaidaNaoIdentificada,   SaidaJaAtualizada, SaidaSucesso};
inline int MaisGrave(int a, int b) {
  for (const int c : Gravidade)
    if (a == c || b == c) return c;
  return a;
}

// What the command line reports for one printer.
enum class ResultadoComando {
  Atualizada,
  JaAtualizada,
  NaoEncontrada,
  NaoIdentificada,
  Cancelada,
  ErroImagem,
  Falhou,                   // before update mode: the printer is untouched
  FalhouEmModoAtualizacao,  // it needs attention
  VerificacaoFalhou,        // --verify did not see the new date
  // The update entry went and its answer did not come: the printer may be in update mode, waiting
  // for an image. It needs another update.
  EstadoDesconhecido,
};

struct DescricaoComando {
  std::string_view json;    // the word of the JSON report
  std::string_view resumo;  // the word of the summary table (one printer)
  std::string_view varias;  // the same for several printers, after their count
  int saida;                // the exit code
  // The printer heard the update entry whole: it took, waits for, or may wait for its image. An
  // entry with no answer counts (its state is unknown, and it needs another update).
  bool emModoAtualizacao;
  // What the technician does next, for an outcome that needs it; empty when nothing is to be done.
  std::string_view proximoPasso = {};
};
const DescricaoComando& Descreve(ResultadoComando resultado);

enum class IconeMensagem { Erro, Informacao };

struct DescricaoResultado {
  std::string_view texto;  // the window's message; empty: no message
  std::string_view titulo;
  IconeMensagem icone;
  bool termina;  // the application ends (every outcome past the entry step)
  ResultadoComando comando;
  // The words a report and the history give where the window shows no message.
  std::string_view semMensagem = {};
  // The words of the outcome in a report: the window's, or those above.
  std::string_view Palavras() const { return texto.empty() ? semMensagem : texto; }
  const DescricaoComando& Comando() const { return Descreve(comando); }
};
const DescricaoResultado& Descreve(ResultadoTransferencia resultado);

}  // namespace zq417
