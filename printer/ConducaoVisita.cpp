/*
 * Runs a visit as a loop of events and replies: each event goes to the visit, whose reply replaces
 * acoes_ with a list of steps and one next action. Conduz does the steps, then the action, and the
 * action's outcome is the next event. Because the reply is replaced whole, its steps must be done
 * before another event is applied, so each Responde or Mudou is followed by Conduz.
 */
#include "ConducaoVisita.h"

namespace zq417 {

CondutorVisita::CondutorVisita(MaquinaVisita& visita, Impressora& impressora, Destino destino,
                               Relogio& relogio, FonteImagem fonte, FrenteVisita& frente,
                               Cancelamento& cancelamento)
    : visita_(visita),
      impressora_(impressora),
      destino_(std::move(destino)),
      relogio_(relogio),
      fonte_(std::move(fonte)),
      frente_(frente),
      cancelamento_(cancelamento) {}

void CondutorVisita::Aplica(const EventoVisita& evento) {
  acoes_ = visita_.Trata(evento);
}

void CondutorVisita::Passos() {
  DaPassos(acoes_.passos, visita_.Relatorio(), frente_, [this] { impressora_.Fecha(); });
  // Emptied once done, so calling Conduz again with no event in between repeats no step.
  acoes_.passos.clear();
}

// True means the visit has just answered Parar and acoes_ is new, so the caller drops the action
// or answer it was holding. Later calls return false though the request still stands, which lets
// that reply be carried out.
bool CondutorVisita::Parou() {
  if (parou_ || !cancelamento_.Pedido()) return false;
  parou_ = true;
  Aplica(EventoVisita::Parar(relogio_.Agora()));
  return true;
}

// A new link to the printer; a new network connection is given the settling a detection pass
// gives it when `assenta`.
EventoVisita CondutorVisita::Abre(bool assenta) {
  impressora_.Fecha();
  std::string motivo;
  const bool ok = impressora_.Abre(destino_, &motivo);
  if (ok && assenta && !destino_.serial) relogio_.Pausa(tempos::PausaAntesIdentificacao);
  // The clock is read after the pause, so the event's time includes the settling.
  return EventoVisita::Conectou(ok, true, std::move(motivo), relogio_.Agora());
}

bool CondutorVisita::Conduz() {
  if (!comecou_) {
    comecou_ = true;
    Aplica(EventoVisita::Inicia(relogio_.Agora()));
  }
  for (;;) {
    Passos();
    // A copy, because events relayed during a transfer replace acoes_ while this action is still
    // in use.
    const AcaoVisita acao = *acoes_.acao;
    if (acao.tipo == AcaoVisita::Tipo::Conclusao) return false;
    if (Parou()) continue;
    switch (acao.tipo) {
      case AcaoVisita::Tipo::Conecta:
        Aplica(Abre(false));
        break;
      case AcaoVisita::Tipo::Liga:
        // This driver never lets a link go by itself: the one of the identification is there.
        if (!acao.nova)
          Aplica(EventoVisita::Conectou(true, false, "", relogio_.Agora()));
        else
          Aplica(Abre(true));
        break;
      case AcaoVisita::Tipo::Conduz: {
        RepasseDaTransferencia repasse(
            [this](const EventoVisita& evento) {
              Aplica(evento);
              Passos();
            },
            [this] { return relogio_.Agora(); });
        impressora_.Conduz(*acao.maquina, relogio_, &repasse, &cancelamento_);
        Aplica(EventoVisita::Conduziu(cancelamento_.Pedido(), relogio_.Agora()));
        break;
      }
      case AcaoVisita::Tipo::PreparaImagem:
        Aplica(EventoVisita::ImagemPronta(fonte_(*acao.modelo), relogio_.Agora()));
        break;
      case AcaoVisita::Tipo::PedeConfirmacao:
        return true;
      case AcaoVisita::Tipo::Espera:
        relogio_.Pausa(acao.duracao);
        Aplica(EventoVisita::Esperou(relogio_.Agora()));
        break;
      case AcaoVisita::Tipo::Conclusao:
        return false;
    }
  }
}

void CondutorVisita::Responde(bool sim, std::optional<Identificacao> identificacao) {
  // A pending stop takes the answer's place, and the answer is dropped.
  if (!Parou()) Aplica(EventoVisita::Respondeu(sim, relogio_.Agora(), std::move(identificacao)));
}

void CondutorVisita::Mudou() {
  if (!Parou()) Aplica(EventoVisita::ImpressoraMudou(relogio_.Agora()));
}

}  // namespace zq417
