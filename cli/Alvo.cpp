#include "Alvo.h"

#include <charconv>

#include "Tempos.h"
#include "Textos.h"

namespace zq417::cli {

std::optional<EnderecoTcp> InterpretaEnderecoTcp(const std::string& texto) {
  EnderecoTcp alvo;
  const auto doisPontos = texto.rfind(':');
  if (doisPontos == std::string::npos) {
    alvo.Endereco = texto;
    return alvo;
  }
  alvo.Endereco = texto.substr(0, doisPontos);
  const std::string porta = texto.substr(doisPontos + 1);
  const auto [fim, ec] = std::from_chars(porta.data(), porta.data() + porta.size(), alvo.Porta);
  if (porta.empty() || ec != std::errc() || fim != porta.data() + porta.size() || alvo.Porta < 1 ||
      alvo.Porta > 65535)
    return std::nullopt;
  return alvo;
}

bool AbreSerial(PrinterLink& link, const std::string& caminho, std::string& erro) {
  if (link.AbrePorta(caminho, 9600) != 0) return true;
  erro = MensagemErroAbrirPorta(caminho);
  return false;
}

bool ConectaRede(PrinterLink& link, const EnderecoTcp& alvo, std::string& erro) {
  std::string motivo;
  auto conexao = ConectaTcp(alvo.Endereco, alvo.Porta, tempos::LimiteConexaoRede,
                            tempos::LimiteRecepcaoRede, &motivo);
  if (!conexao) {
    erro = std::string(TextoErroConexao) + "\n(" + alvo.Endereco + ":" +
           std::to_string(alvo.Porta) + ": " + motivo + ")";
    return false;
  }
  link.UsaConexao(std::move(conexao));
  return true;
}

}  // namespace zq417::cli
