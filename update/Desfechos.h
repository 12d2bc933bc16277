// How each outcome of a transfer is told, in one table (Desfechos.cpp): the window's message (text,
// caption, icon), whether the program ends, whether the printer is left in update mode, and what
// the command line reports for it (its result, that result's words and exit code). A new outcome is
// one new row.
#pragma once

#include <string_view>

#include "protocol/MaquinaTransferencia.h"

namespace zq417 {

// The command line's exit codes; --help and the README list them.
inline constexpr int SaidaSucesso = 0;          // identified; updated
inline constexpr int SaidaNaoIdentificada = 2;  // not found, not identified
inline constexpr int SaidaJaAtualizada = 3;     // up to date: nothing sent
// Failed after the printer entered update mode, or may have: it needs attention.
inline constexpr int SaidaEmModoAtualizacao = 4;
inline constexpr int SaidaNaoAtualizada = 5;  // failed or refused before: printer untouched
inline constexpr int SaidaVerificacao = 6;    // updated, but --verify did not see the new date
inline constexpr int SaidaImagem = 65;        // firmware image missing or wrong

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
  std::string_view resumo;  // the word of the summary table
  int saida;                // the exit code
};
const DescricaoComando& Descreve(ResultadoComando resultado);

enum class IconeMensagem { Erro, Informacao };

struct DescricaoResultado {
  std::string_view texto;  // empty: no message
  std::string_view titulo;
  IconeMensagem icone;
  bool termina;            // the application ends (every outcome past the entry step)
  bool emModoAtualizacao;  // the printer was (or may have been) switched into update mode, and
                           // not updated
  ResultadoComando comando;
  const DescricaoComando& Comando() const { return Descreve(comando); }
};
const DescricaoResultado& Descreve(ResultadoTransferencia resultado);

}  // namespace zq417
