// The window's own words to the user. The texts it shares with the command line are in update/.
#pragma once

#include <QString>
#include <string_view>

#include "Textos.h"

namespace zq417::app {

// One of the texts the window shares with the command line, for the window's controls.
inline QString DeStd(std::string_view texto) {
  return QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size()));
}

inline const QString TituloAplicacao = QStringLiteral("Atualizador ZQ417");
inline const QString TituloJanela = QStringLiteral("ATUALIZADOR IMPRESSORAS ZQ417 ");
inline const QString TextoVersaoPrograma = QStringLiteral("V.01.00");

inline const QString TituloErro = DeStd(zq417::TituloErro);
inline const QString TituloConfirmacao = DeStd(zq417::TituloConfirmacao);
inline const QString TituloAviso = DeStd(zq417::TituloAviso);
inline const QString BotaoOk = QStringLiteral("OK");
inline const QString BotaoSim = QStringLiteral("Sim");
inline const QString BotaoNao = QStringLiteral("Não");

// Each \r\n and each lone \n ends a line: seven lines, the blanks in the sixth included.
inline const QString TextoAviso = QStringLiteral(
    "Todos os dados da FLASH serão apagados!\r\n\n"
    "NÃO INTERROMPA O PROCESSO!\r\n\n"
    "É aconselhável fechar todos os aplicativos e não\r\n"
    "utilizar  o   computador  enquanto  a   atualização\r\n"
    "estiver ocorrendo.");

// The message of the conversion error of a text that is not a whole number.
inline QString MensagemValorInteiroInvalido(const QString& texto) {
  return QStringLiteral("'%1' não é um valor inteiro válido").arg(texto);
}

}  // namespace zq417::app
