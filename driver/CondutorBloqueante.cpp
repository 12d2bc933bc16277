#include "CondutorBloqueante.h"

#include <stdexcept>
#include <string>

#include "link/ConexaoRede.h"

namespace zq417 {

void RelataAoObservador(ObservadorTransferencia* observador, const Acao& relato) {
  if (observador == nullptr) return;
  switch (relato.tipo) {
    case Acao::Tipo::EntrouEmModoAtualizacao:
      observador->EntrouEmModoAtualizacao();
      break;
    case Acao::Tipo::ImpressoraPronta:
      observador->ImpressoraPronta(relato.numero);
      break;
    case Acao::Tipo::EnviandoBloco:
      observador->EnviandoBloco(relato.numero);
      break;
    case Acao::Tipo::BlocosEnviados:
      observador->BlocosEnviados();
      break;
    default:
      break;
  }
}

void ConduzMaquina(MaquinaProtocolo& maquina, PrinterLink& link, Relogio& relogio,
                   ObservadorTransferencia* observador, Cancelamento* cancelamento) {
  Acoes acoes;
  // Called off before it began, if the machine heeds it; a machine that cannot be called off
  // answers nothing, and starts.
  if (cancelamento && cancelamento->Pedido())
    acoes = maquina.Trata(Evento::Cancela(relogio.Agora()));
  if (acoes.empty()) acoes = maquina.Trata(Evento::Inicia(relogio.Agora()));

  std::string motivo;  // a socket error's words, alive while the machine takes them
  for (;;) {
    const Acao::Tipo ultima = acoes.empty() ? Acao::Tipo::Pausa : acoes.back().tipo;
    if (ultima != Acao::Tipo::Escreve && ultima != Acao::Tipo::Le && ultima != Acao::Tipo::Fim)
      throw std::logic_error("protocol machine gave no action to wait on");
    Evento evento;
    for (const Acao& acao : acoes) {
      switch (acao.tipo) {
        case Acao::Tipo::Escreve:
          if (acao.semVolta && cancelamento && !cancelamento->Compromete()) {
            evento = Evento::Cancela(relogio.Agora());
            break;
          }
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
        case Acao::Tipo::Limpa:
          link.LimpaPorta();
          break;
        case Acao::Tipo::Pausa:
          relogio.Pausa(acao.duracao);
          break;
        case Acao::Tipo::Fim:
          return;
        default:
          RelataAoObservador(observador, acao);
          break;
      }
    }
    acoes = maquina.Trata(evento);
  }
}

}  // namespace zq417
