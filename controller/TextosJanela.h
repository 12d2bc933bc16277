// The window's own words and fixed texts, the same in every toolkit's window. The words it shares
// with the command line are in update/Textos.h.
#pragma once

#include <string>
#include <string_view>

#include "common/Versao.h"

namespace zq417 {

inline constexpr std::string_view TituloAplicacao = "Atualizador ZQ417";
inline constexpr std::string_view TituloJanela = "ATUALIZADOR IMPRESSORAS ZQ417 ";
// The window's caption as shown: its title, and after it the program's version, where a user
// looks for it.
inline std::string TituloJanelaComVersao() {
  return std::string(TituloJanela) + std::string(VersaoPrograma);
}
inline constexpr std::string_view TextoVersaoPrograma = "V.01.00";

// Each \r\n and each lone \n ends a line: seven lines, the blanks in the sixth included.
inline constexpr std::string_view TextoAviso =
    "Todos os dados da FLASH serão apagados!\r\n\n"
    "NÃO INTERROMPA O PROCESSO!\r\n\n"
    "É aconselhável fechar todos os aplicativos e não\r\n"
    "utilizar  o   computador  enquanto  a   atualização\r\n"
    "estiver ocorrendo.";

// Why the session may not end now, for the system to show when the user shuts down or signs out.
inline constexpr std::string_view TextoFimDaSessao =
    "Atualização de firmware em andamento: não desligue o computador.";

// Before the kits and images refused, one a line, each with its folder and reason.
inline constexpr std::string_view TextoFirmwareRecusado =
    "Firmware recusado (nada dele será enviado à impressora):";

// In lbMSG, when the system's request to end the session (shutdown, sign-out) was refused.
inline constexpr std::string_view TextoFimDaSessaoRecusado = "Não desligue: atualização em curso!";

// In lbMSG, when the port in use has gone: the printer was unplugged or switched off.
inline constexpr std::string_view TextoImpressoraDesconectada = "Impressora desconectada.";

// The conversion error of a text that is not a whole number, as the default error box shows it.
inline std::string MensagemValorInteiroInvalido(std::string_view texto) {
  std::string mensagem(1, '\'');
  mensagem.append(texto).append("' não é um valor inteiro válido");
  return mensagem;
}

// The system would not start a thread the window needs.
inline std::string MensagemSemFio(std::string_view tarefa, std::string_view motivo) {
  return "Não foi possível iniciar " + std::string(tarefa) + ".\r\n(" + std::string(motivo) + ")";
}

}  // namespace zq417
