#include "CondutorBloqueante.h"

#include <string>

#include "link/ConexaoRede.h"

namespace zq417 {

void ConduzMaquina(MaquinaProtocolo& maquina, PrinterLink& link, Relogio& relogio,
                   ObservadorTransferencia* observador, Cancelamento* cancelamento) {
  Acoes acoes;
  // Called off before it began, if the machine heeds it; a machine that cannot be called off
  // answers nothing, and starts.
  if (cancelamento && cancelamento->Pedido())
    acoes = maquina.Trata(Evento::Cancela(relogio.Agora()));
  if (acoes.Vazia()) acoes = maquina.Trata(Evento::Inicia(relogio.Agora()));

  std::string motivo;  // a socket error's words, alive while the machine takes them
  for (;;) {
    for (const Passo& passo : acoes.Passos()) {
      switch (passo.tipo) {
        case Passo::Tipo::Limpa:
          link.LimpaPorta();
          break;
        case Passo::Tipo::Pausa:
          relogio.Pausa(passo.duracao);
          break;
        case Passo::Tipo::Relata:
          RelataAoObservador(observador, passo.relato);
          break;
      }
    }
    const Acao& acao = acoes.Final();
    Evento evento;
    switch (acao.tipo) {
      case Acao::Tipo::Escreve:
        if (acao.semVolta && cancelamento && !cancelamento->Compromete()) {
          evento = Evento::Cancela(relogio.Agora());
          break;
        }
        if (acao.semVolta && observador) observador->EnviandoEntrada();
        try {
          const bool completa = link.EnviaPacote(acao.bytes) != 0;
          evento = Evento::Escreveu(completa, relogio.Agora());
        } catch (const ErroSocket& e) {
          motivo = e.what();
          evento = Evento::LinkFalhou(motivo, relogio.Agora());
        }
        break;
      case Acao::Tipo::Le: {
        const int lidos = link.LeResposta(link.BufResposta);
        evento = Evento::Leu(lidos, link.BufResposta, relogio.Agora());
        break;
      }
      case Acao::Tipo::Conclusao:
        return;
    }
    acoes = maquina.Trata(evento);
  }
}

}  // namespace zq417
