// How each outcome of a transfer is told, in one table (Desfechos.cpp): the window's message (text,
// caption, icon), whether the program ends, whether the printer is left in update mode, and what
// the command line reports for it (its result, that result's words and exit code). A new outcome is
// one new row.
#pragma once

#include <string_view>

namespace zq417 {

// Every way out of a transfer.
enum class ResultadoTransferencia {
  Cancelada,              // called off before the update entry: nothing said of an update
  ImagemInvalida,         // the image is missing or wrong: nothing sent
  SemRespostaVersao,      // no answer to the version re-check
  SemRespostaEntrada,     // no answer to the update entry packet
  ProntoNaoVeio,          // the ready text never came (bound)
  CabecalhoRecusado,      // header 15 04
  CabecalhoSemResposta,   // header: no code and nothing read
  CabecalhoLimite,        // header 15 02 over and over (bound)
  ImpressoraNaoResponde,  // block: no reply
  BlocoRecusado1,         // block 15 04 after a 15 01 or 15 05
  BlocoRecusado2,         // block 15 04 after a 15 02
  BlocoRecusado3,         // block 15 04 with no resend before, or after a restart
  BlocoLimiteReenvios,    // one block resent over and over (bound)
  BlocoLimiteReinicios,   // restarted from block 0 over and over (bound)
  Sucesso,                // end 06 00
  FimRecusado,            // end 15 04
  FimSemMensagem,         // end: anything else
  ConexaoPerdida,         // the network link failed before the update entry: printer untouched
  ConexaoPerdidaEmModo,   // the network link failed after it: the printer waits in update mode
};

// The command line's exit codes; --help and the README list them.
inline constexpr int SaidaSucesso = 0;            // identified; updated
inline constexpr int SaidaNaoIdentificada = 2;    // not found, not identified
inline constexpr int SaidaJaAtualizada = 3;       // up to date: nothing sent
inline constexpr int SaidaEmModoAtualizacao = 4;  // failed after the printer entered update mode
inline constexpr int SaidaNaoAtualizada = 5;      // failed or refused before: printer untouched
inline constexpr int SaidaVerificacao = 6;        // updated, but --verify did not see the new date
inline constexpr int SaidaImagem = 65;            // firmware image missing or wrong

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
  bool emModoAtualizacao;  // the printer was switched into update mode and not updated
  ResultadoComando comando;
  const DescricaoComando& Comando() const { return Descreve(comando); }
};
const DescricaoResultado& Descreve(ResultadoTransferencia resultado);

}  // namespace zq417
