#include "Alvo.h"

#include <charconv>

#include "Relogio.h"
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

std::optional<Destino> DestinoTcp(const std::string& texto) {
  const auto endereco = InterpretaEnderecoTcp(texto);
  if (!endereco) return std::nullopt;
  return Destino{endereco->Endereco + ":" + std::to_string(endereco->Porta), false, *endereco};
}

bool Abre(PrinterLink& link, const Destino& destino, std::string& erro) {
  if (destino.serial) {
    if (link.AbrePorta(destino.texto, 9600) != 0) return true;
    erro = MensagemErroAbrirPorta(destino.texto);
    return false;
  }
  std::string motivo;
  auto conexao = ConectaTcp(destino.tcp.Endereco, destino.tcp.Porta, tempos::LimiteConexaoRede,
                            tempos::LimiteRecepcaoRede, &motivo);
  if (!conexao) {
    erro = std::string(TextoErroConexao) + "\n(" + destino.texto + ": " + motivo + ")";
    return false;
  }
  link.UsaConexao(std::move(conexao));
  return true;
}

Alcance AbreEIdentifica(PrinterLink& link, const Destino& destino, Identificacao& id,
                        std::string& erro) {
  if (!Abre(link, destino, erro)) return Alcance::NaoEncontrada;
  std::string detalhe;
  try {
    if (ExecutaDeteccao(link, RelogioReal(), id)) return Alcance::Identificada;
  } catch (const ErroSocket& e) {
    detalhe = std::string(" (") + e.what() + ")";
  }
  erro = "Impressora não identificada." + detalhe;
  return Alcance::NaoIdentificada;
}

}  // namespace zq417::cli
