// A protocol machine driven from a script, as a driver would drive it: the packets it writes go to
// a scripted printer, whose replies come back one per read, and time moves on by the pauses alone.
// Over a serial line each reply lands in a reply area kept as the link keeps it; over the network
// each read hands over the whole reply alone, or nothing, or finds the connection gone, as the
// network drivers do. Every action is written down, one line each, so a test compares the exact
// list with the one it expects.
#pragma once

#include <algorithm>
#include <deque>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ImpressoraFalsa.h"
#include "driver/Conducao.h"
#include "protocol/MaquinaProtocolo.h"

namespace zq417::teste {

// Two lists of actions one after the other.
inline std::vector<std::string> operator+(std::vector<std::string> a,
                                          const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ConducaoRoteirizada {
 public:
  ConducaoRoteirizada() {
    impressora.responde = [this](const Bytes& r) { fila_.push_back(r); };
  }
  ConducaoRoteirizada(const ConducaoRoteirizada&) = delete;
  ConducaoRoteirizada& operator=(const ConducaoRoteirizada&) = delete;

  ImpressoraFalsa impressora;
  // The write of this number (from 1) does not go out whole: the printer gets nothing.
  int escritaIncompleta = 0;
  // The write of this number (from 1) fails the link: nothing goes, and the machine hears why.
  int escritaDerrubaLink = 0;
  // The user calls the run off just before the machine takes its event of this number (from 1);
  // a machine that can no longer heed it answers nothing, and the event goes in as it would have.
  int cancelaAntesDoEvento = 0;
  // A write that allows no way back is answered with Cancela, as a driver holding a call-off does.
  bool cancelaSemVolta = false;
  // Hears the machine's reports, and a write that allows no way back just before it goes, as a
  // driver's front end does; none when null.
  ObservadorTransferencia* observador = nullptr;
  // The reads of these numbers (from 1) bring nothing, as from a printer slow to answer: what it
  // has sent waits for a later read.
  std::set<int> leiturasVazias;
  // The network: a read hands over the reply alone (nothing when none came), and what it expected
  // is noted in `leituras`.
  bool rede = false;
  // The read of this number (from 1) finds that the printer hung up.
  int leituraDerrubaLink = 0;
  std::vector<Leitura> leituras;

  // What the machine did, one line per action: "escreve versao", "escreve entrada sem volta",
  // "escreve bloco 3", "limpa", "pausa 100", "le", "em modo", "pronta 225", "bloco 0",
  // "blocos enviados", "conclui"; and "cancela" where a call-off went in.
  std::vector<std::string> acoes;
  std::vector<Bytes> escritos;  // every packet the machine wrote, whole
  AreaResposta area{};
  Instante agora{};

  // Runs the machine to its end and returns what it did.
  const std::vector<std::string>& Roda(MaquinaProtocolo& maquina) {
    Evento evento = Evento::Inicia(agora);
    for (int numero = 1; !maquina.Concluiu(); ++numero) {
      if (numero > 100000) throw std::runtime_error("the machine does not end");
      if (numero == cancelaAntesDoEvento) {
        acoes.push_back("cancela");
        const Acoes resposta = maquina.Trata(Evento::Cancela(agora));
        if (!resposta.Vazia()) {
          Executa(resposta, evento);
          continue;
        }
      }
      const Acoes resposta = maquina.Trata(evento);
      if (resposta.Vazia()) throw std::runtime_error("the machine gave nothing to do");
      Executa(resposta, evento);
    }
    return acoes;
  }

 private:
  void Executa(const Acoes& resposta, Evento& proximo) {
    for (const Passo& p : resposta.Passos()) {
      switch (p.tipo) {
        case Passo::Tipo::Limpa:
          acoes.push_back("limpa");
          fila_.clear();  // replies not yet read are gone
          break;
        case Passo::Tipo::Pausa:
          acoes.push_back("pausa " + std::to_string(p.duracao.count()));
          agora += p.duracao;
          break;
        case Passo::Tipo::Relata:
          acoes.push_back(TextoDoRelato(p.relato));
          if (observador) Relata(p.relato);
          break;
      }
    }
    const Acao& a = resposta.Final();
    switch (a.tipo) {
      case Acao::Tipo::Escreve:
        proximo = Escreve(a);
        break;
      case Acao::Tipo::Le:
        acoes.push_back("le");
        proximo = Le(a.leitura);
        break;
      case Acao::Tipo::Conclusao:
        acoes.push_back("conclui");
        break;
    }
  }

  void Relata(const Relato& r) {
    switch (r.tipo) {
      case Relato::Tipo::EntrouEmModoAtualizacao:
        return observador->EntrouEmModoAtualizacao();
      case Relato::Tipo::ImpressoraPronta:
        return observador->ImpressoraPronta(r.numero);
      case Relato::Tipo::EnviandoBloco:
        return observador->EnviandoBloco(r.numero);
      case Relato::Tipo::BlocosEnviados:
        return observador->BlocosEnviados();
    }
  }

  static std::string TextoDoRelato(const Relato& r) {
    switch (r.tipo) {
      case Relato::Tipo::EntrouEmModoAtualizacao:
        return "em modo";
      case Relato::Tipo::ImpressoraPronta:
        return "pronta " + std::to_string(r.numero);
      case Relato::Tipo::EnviandoBloco:
        return "bloco " + std::to_string(r.numero);
      case Relato::Tipo::BlocosEnviados:
        return "blocos enviados";
    }
    return "?";
  }

  Evento Escreve(const Acao& a) {
    const Bytes quadro(a.bytes.begin(), a.bytes.end());
    const std::size_t antes = impressora.recebidos.size();
    const int numero = ++escritas_;
    if (a.semVolta && cancelaSemVolta) {
      acoes.push_back("cancela");
      return Evento::Cancela(agora);
    }
    if (a.semVolta && observador) observador->EnviandoEntrada();
    if (numero == escritaDerrubaLink) {
      acoes.push_back("escreve (link caiu)");
      return Evento::LinkFalhou("Connection reset by peer, on API 'send'", agora);
    }
    if (numero == escritaIncompleta) {
      acoes.push_back("escreve (incompleta)");
      return Evento::Escreveu(false, agora);
    }
    escritos.push_back(quadro);
    impressora.Recebe(quadro);
    const QuadroRecebido& recebido = impressora.recebidos.at(antes);
    std::string linha = "escreve " + recebido.tipo;
    if (recebido.tipo == "bloco") linha += " " + std::to_string(recebido.indice);
    if (a.semVolta) linha += " sem volta";
    acoes.push_back(linha);
    return Evento::Escreveu(true, agora);
  }

  // One reply a read. Serial: its bytes replace the leading bytes of the area; nothing queued, or
  // a silent printer, is a read that yields nothing and leaves the area as it was. Network: the
  // reply alone, or nothing; what the driver gathered beyond a reply is not handed over.
  Evento Le(const Leitura& leitura) {
    if (rede) leituras.push_back(leitura);
    if (++leituras_ == leituraDerrubaLink) {
      acoes.back() = "le (link caiu)";
      return Evento::LinkFalhou("a conexão com a impressora foi encerrada", agora);
    }
    if (leiturasVazias.count(leituras_) != 0 || fila_.empty())
      return Evento::Leu(0, rede ? std::span<const std::uint8_t>() : area, agora);
    const Bytes resposta = fila_.front();
    fila_.pop_front();
    std::copy_n(resposta.begin(), std::min(resposta.size(), area.size()), area.begin());
    if (!rede) return Evento::Leu(static_cast<int>(resposta.size()), area, agora);
    const auto inteira = RespostaInteira(leitura, resposta);
    if (!inteira) return Evento::Leu(0, {}, agora);
    std::copy(inteira->begin(), inteira->end(), area.begin());
    return Evento::Leu(static_cast<int>(inteira->size()),
                       std::span<const std::uint8_t>(area).first(inteira->size()), agora);
  }

  std::deque<Bytes> fila_;
  int escritas_ = 0;
  int leituras_ = 0;
};

}  // namespace zq417::teste
