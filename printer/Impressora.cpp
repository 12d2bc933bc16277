#include "Impressora.h"

#include "common/Citacao.h"
#include "link/ConexaoRede.h"
#include "update/Textos.h"

namespace zq417 {

Destino Destino::PortaSerial(std::string nome, std::string caminho) {
  Destino d;
  d.Texto = Citacao(nome);  // what the user typed, shown safely
  d.Serial = true;
  d.Caminho = std::move(caminho);
  return d;
}

Destino Destino::Rede(std::string endereco, int porta) {
  Destino d;
  d.Texto = Citacao(endereco) + ":" + std::to_string(porta);  // shown safely
  d.Endereco = std::move(endereco);
  d.Porta = porta;
  return d;
}

std::unique_ptr<ConexaoRede> ConectaImpressora(const std::string& endereco, int porta,
                                               std::string* motivo) {
  return ConectaTcp(endereco, porta, tempos::LimiteConexaoRede, tempos::LimiteRecepcaoRede, motivo);
}

std::string MensagemNaoEncontrada(const Destino& destino) {
  return destino.Serial ? MensagemErroAbrirPorta(destino.Texto) : std::string(TextoErroConexao);
}

Impressora::Impressora(PrinterLink::AbridorSerial abridor, ConectorTcp conector)
    : Link(std::move(abridor)), conector_(std::move(conector)) {}

bool Impressora::Abre(const Destino& destino, std::string* motivo) {
  if (destino.Serial) return Link.AbrePorta(destino.Caminho, VelocidadeSerial, motivo) != 0;
  auto conexao = conector_(destino.Endereco, destino.Porta, motivo);
  if (!conexao) return false;
  Link.UsaConexao(std::move(conexao));
  return true;
}

bool Impressora::Identifica(Relogio& relogio) {
  try {
    return ExecutaDeteccao(Link, relogio, Resultado);
  } catch (const ErroSocket&) {
    return false;
  }
}

Alcance Impressora::AbreEIdentifica(const Destino& destino, Relogio& relogio, std::string& erro) {
  std::string motivo;
  if (!Abre(destino, &motivo)) {
    erro = MensagemNaoEncontrada(destino);
    if (!motivo.empty()) erro += "\n(" + destino.Texto + ": " + motivo + ")";
    return Alcance::NaoEncontrada;
  }
  if (Identifica(relogio)) return Alcance::Identificada;
  erro = "Impressora não identificada.";
  return Alcance::NaoIdentificada;
}

Desfecho Impressora::Atualiza(Relogio& relogio, ObservadorTransferencia& observador,
                              FonteImagem fonte, Cancelamento* cancelamento) {
  Transferencia transferencia(Link, relogio, observador, std::move(fonte));
  return transferencia.Executa(Resultado, cancelamento);
}

}  // namespace zq417
