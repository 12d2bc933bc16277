/*
 * Walks a protocol machine's action lists on a driver's behalf. Comeca fetches the first list; the
 * driver drains ProximoPasso until null, asks AntesDeEscrever before a write, and hands the
 * outcome to Aplica, which fetches the next. Between calls, acoes_ and cursor_ keep the place.
 */
#include "Conducao.h"

namespace zq417 {

namespace {

void RelataAoObservador(ObservadorTransferencia* observador, const Relato& relato) {
  if (observador == nullptr) return;
  switch (relato.tipo) {
    case Relato::Tipo::EntrouEmModoAtualizacao:
      observador->EntrouEmModoAtualizacao();
      break;
    case Relato::Tipo::ImpressoraPronta:
      observador->ImpressoraPronta(relato.numero);
      break;
    case Relato::Tipo::EnviandoBloco:
      observador->EnviandoBloco(relato.numero);
      break;
    case Relato::Tipo::BlocosEnviados:
      observador->BlocosEnviados();
      break;
  }
}

}  // namespace

void Conducao::Comeca(MaquinaProtocolo& maquina, ObservadorTransferencia* observador,
                      Cancelamento* cancelamento, Instante agora) {
  maquina_ = &maquina;
  observador_ = observador;
  cancelamento_ = cancelamento;
  acoes_ = {};
  cursor_ = 0;
  // Called off before it began, if the machine heeds it; a machine that cannot be called off
  // answers nothing, and starts.
  if (cancelamento_ && cancelamento_->Pedido()) acoes_ = maquina_->Trata(Evento::Cancela(agora));
  if (acoes_.Vazia()) acoes_ = maquina_->Trata(Evento::Inicia(agora));
}

const Passo* Conducao::ProximoPasso() {
  const std::span<const Passo> passos = acoes_.Passos();
  while (cursor_ < passos.size()) {
    // The cursor moves on before the step is handled, so a report reaches the observer once,
    // however often this is called.
    const Passo& passo = passos[cursor_++];
    if (passo.tipo != Passo::Tipo::Relata) return &passo;
    RelataAoObservador(observador_, passo.relato);
  }
  return nullptr;
}

std::optional<Evento> Conducao::AntesDeEscrever(Instante agora) {
  const Acao& acao = acoes_.Final();
  if (!acao.semVolta) return std::nullopt;
  // Compromete and Pede compete for one atomic state, so a call-off arriving at this moment either
  // wins or is refused.
  if (cancelamento_ && !cancelamento_->Compromete()) return Evento::Cancela(agora);
  if (observador_) observador_->EnviandoEntrada();
  return std::nullopt;
}

void Conducao::Aplica(const Evento& evento) {
  acoes_ = maquina_->Trata(evento);
  // Left at 3 after a three-step list, the cursor would skip a following two-step list entirely.
  cursor_ = 0;
}

}  // namespace zq417
