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

std::string ErroNaoEncontrada(const Destino& destino, const std::string& motivo) {
  std::string erro = MensagemNaoEncontrada(destino);
  if (!motivo.empty()) erro += "\n(" + destino.Texto + ": " + motivo + ")";
  return erro;
}

std::string ErroNaoIdentificada(Deteccao veredito) {
  return veredito == Deteccao::ConexaoPerdida
             ? "Impressora não identificada: a conexão com ela foi perdida."
             : "Impressora não identificada.";
}

Impressora::Impressora(PrinterLink::AbridorSerial abridor, ConectorTcp conector, CriaFio criaFio)
    : Link(std::move(abridor)),
      conector_(std::move(conector)),
      detector_(Resultado_, std::move(criaFio)) {}

Impressora::~Impressora() {
  // A worker waiting for the printer on the network wakes now instead of at its receive limit.
  Link.InterrompeRede();
  detector_.EncerraTeste();
}

bool Impressora::Abre(const Destino& destino, std::string* motivo) {
  if (destino.Serial) return Link.AbrePorta(destino.Caminho, VelocidadeSerial, motivo) != 0;
  auto conexao = conector_(destino.Endereco, destino.Porta, motivo);
  if (!conexao) return false;
  Link.UsaConexao(std::move(conexao));
  return true;
}

Deteccao Impressora::Identifica(Relogio& relogio) {
  return ExecutaDeteccao(Link, relogio, Resultado_);
}

bool Impressora::IniciaTeste(Relogio& relogio, DetectorImpressora::AoEntregar aoEntregar,
                             DetectorImpressora::Acorda acorda, std::string* motivo) {
  return detector_.IniciaTeste([this, &relogio] { return Identifica(relogio); },
                               std::move(aoEntregar), std::move(acorda), motivo);
}

Alcance Impressora::AbreEIdentifica(const Destino& destino, Relogio& relogio, std::string& erro) {
  std::string motivo;
  if (!Abre(destino, &motivo)) {
    erro = ErroNaoEncontrada(destino, motivo);
    return Alcance::NaoEncontrada;
  }
  const Deteccao veredito = Identifica(relogio);
  if (veredito == Deteccao::Identificada) return Alcance::Identificada;
  erro = ErroNaoIdentificada(veredito);
  return Alcance::NaoIdentificada;
}

Desfecho Impressora::Atualiza(Relogio& relogio, ObservadorTransferencia& observador,
                              FonteImagem fonte, Cancelamento* cancelamento) {
  return ExecutaTransferencia(Link, relogio, observador, fonte, Resultado_, cancelamento);
}

}  // namespace zq417
