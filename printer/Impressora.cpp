/*
 * Turns a destination into an open link, then runs detection or a protocol machine over it. A
 * serial path is opened by link_ itself, while a network address goes through conector_ and the
 * finished connection is handed to link_. Detection fills Resultado_ using oferta_, by the same
 * Identifica whether it runs on the caller's thread or on the detection worker.
 */
#include "Impressora.h"

#include "common/Citacao.h"
#include "driver/CondutorBloqueante.h"
#include "link/ConexaoRede.h"
#include "link/EnderecoIpv4.h"
#include "update/Textos.h"

namespace zq417 {

Destino Destino::PortaSerial(std::string nome, std::string caminho) {
  Destino d;
  d.texto = Citacao(nome);  // what the user typed, shown safely
  d.serial = true;
  d.caminho = std::move(caminho);
  return d;
}

Destino Destino::Rede(std::string endereco, int porta) {
  Destino d;
  // An address in its one written form ("127.000.000.001" is "127.0.0.1"), as it is recorded and
  // compared; anything else shown safely, for the link to refuse.
  if (const auto bytes = InterpretaIpv4(endereco)) endereco = TextoIpv4(*bytes);
  // Built before the next line moves the address away.
  d.texto = Citacao(endereco) + ":" + std::to_string(porta);
  d.endereco = std::move(endereco);
  d.porta = porta;
  return d;
}

std::unique_ptr<ConexaoRede> ConectaImpressora(const std::string& endereco, int porta,
                                               std::string* motivo) {
  return ConectaTcp(endereco, porta, tempos::LimiteConexaoRede, motivo);
}

Impressora::Impressora(PrinterLink::AbridorSerial abridor, ConectorTcp conector, CriaFio criaFio)
    : link_(std::move(abridor)),
      conector_(std::move(conector)),
      detector_(Resultado_, std::move(criaFio)) {}

Impressora::~Impressora() {
  // A worker waiting for the printer on the network wakes now instead of at its receive limit.
  link_.InterrompeRede();
  detector_.EncerraTeste();
}

bool Impressora::Abre(const Destino& destino, std::string* motivo) {
  if (destino.serial) return link_.AbrePorta(destino.caminho, VelocidadeSerial, motivo) != 0;
  auto conexao = conector_(destino.endereco, destino.porta, motivo);
  // A failed connection never reaches link_, which stays as it was.
  if (!conexao) return false;
  link_.UsaConexao(std::move(conexao));
  return true;
}

Deteccao Impressora::Identifica(Relogio& relogio) {
  return ExecutaDeteccao(link_, relogio, Resultado_, oferta_);
}

bool Impressora::IniciaTeste(Relogio& relogio, DetectorImpressora::AoEntregar aoEntregar,
                             DetectorImpressora::Acorda acorda, std::string* motivo) {
  // The worker uses this object and `relogio` by reference, so both must outlive it. The
  // destructor ends the worker before this object goes; keeping the clock alive is the caller's
  // part.
  return detector_.IniciaTeste([this, &relogio] { return Identifica(relogio); },
                               std::move(aoEntregar), std::move(acorda), motivo);
}

// `erro` is written only on the two failing outcomes. Nothing here closes the link after a failed
// identification, so the caller does that before opening another.
Alcance Impressora::AbreEIdentifica(const Destino& destino, Relogio& relogio, std::string& erro) {
  std::string motivo;
  if (!Abre(destino, &motivo)) {
    erro = ErroNaoEncontrada(destino.serial, destino.texto, motivo);
    return Alcance::NaoEncontrada;
  }
  const Deteccao veredito = Identifica(relogio);
  if (veredito == Deteccao::Identificada) return Alcance::Identificada;
  erro = ErroNaoIdentificada(veredito == Deteccao::ConexaoPerdida);
  return Alcance::NaoIdentificada;
}

void Impressora::Conduz(MaquinaProtocolo& maquina, Relogio& relogio,
                        ObservadorTransferencia* observador, Cancelamento* cancelamento) {
  ConduzMaquina(maquina, link_, relogio, observador, cancelamento);
}

}  // namespace zq417
