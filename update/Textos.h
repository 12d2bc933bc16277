// The updater's words to the user, as the window shows them; the command line uses the same.
#pragma once

#include <string>
#include <string_view>

#include "protocol/Catalogo.h"

namespace zq417 {

inline constexpr std::string_view TextoErroConexao =
    "Erro de Conexão\r\nImpressora não encontrada!";
inline constexpr std::string_view TextoNovaVersao = "Nova versão: ";
inline constexpr std::string_view TextoVersaoAtualizada = "Impressora já possui versão atualizada";
// The program has no image it may send the model: nothing is offered, and nothing is said of the
// printer's firmware being current.
inline constexpr std::string_view TextoSemImagemUtilizavel =
    "Sem imagem utilizável para este modelo";

// The firmware transfer.
inline constexpr std::string_view TextoConfirmaAtualizacao = "Confirma atualização?";
inline constexpr std::string_view TituloConfirmacao = "Confirmação";
inline constexpr std::string_view TituloErro = "Erro";
inline constexpr std::string_view TituloAviso = "Aviso";

// "Erro ao abrir porta COM3."
inline std::string MensagemErroAbrirPorta(const std::string& porta) {
  return "Erro ao abrir porta " + porta + ".";
}

// The user's words when a printer cannot be reached: "Erro ao abrir porta COM3." for a serial
// port, "Erro de Conexão\r\nImpressora não encontrada!" for the network. `alvo`: the port's name,
// or ADDRESS:PORT, quoted safely.
inline std::string MensagemNaoEncontrada(bool serial, const std::string& alvo) {
  return serial ? MensagemErroAbrirPorta(alvo) : std::string(TextoErroConexao);
}
// The command line's words for a printer it could not reach: the message above and, when the
// system gave one, its reason (`motivo`) with the printer's name.
inline std::string ErroNaoEncontrada(bool serial, const std::string& alvo,
                                     const std::string& motivo) {
  std::string erro = MensagemNaoEncontrada(serial, alvo);
  if (!motivo.empty()) erro += "\n(" + alvo + ": " + motivo + ")";
  return erro;
}
// Its words for an identification that did not identify the printer: the link lost under it, or
// no answer it knows.
inline std::string ErroNaoIdentificada(bool conexaoPerdida) {
  return conexaoPerdida ? "Impressora não identificada: a conexão com ela foi perdida."
                        : "Impressora não identificada.";
}

// A version as it is offered: "03.20.00 (04/10/2017)".
inline std::string VersaoOferecida(std::string_view versao, std::string_view data) {
  return std::string(versao) + " (" + std::string(data) + ")";
}

// Firmware images: where they come from, as `zq417 firmware` and the window say it.
inline constexpr std::string_view TextoNaoVerificada = "não verificada";

}  // namespace zq417
