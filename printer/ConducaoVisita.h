// The blocking driver of a visit to one printer (visit/MaquinaVisita.h): carries the visit's
// actions out over one printer on the calling thread, its pauses through the clock seam, and feeds
// it the events they bring. It decides nothing about the printer: the visit does, and what the
// person sees, what keeps the computer up and what is recorded is the front end's (FrenteVisita).
// The window's transfer thread, the command line on a serial port and its bench drive their
// visits with it; network fleets drive theirs on the event loop (cli/FrotaEventosDe.h).
#pragma once

#include <functional>
#include <vector>

#include "common/Relogio.h"
#include "driver/Conducao.h"
#include "printer/Impressora.h"
#include "update/Transferencia.h"
#include "visit/MaquinaVisita.h"

namespace zq417 {

// What a front end does for a visit, on the thread that drives it.
class FrenteVisita {
 public:
  virtual ~FrenteVisita() = default;
  // The printer waits for its image from just before its entry packet (EntraEmModo) until its
  // transfer is over (SaiDeModo): the computer is kept up, and a request to stop waits for it.
  virtual void EntraEmModo(const RelatorioVisita& /*relatorio*/) {}
  virtual void SaiDeModo(const RelatorioVisita& /*relatorio*/) {}
  // Progress, for the person.
  virtual void Mostra(const RelatorioVisita& /*relatorio*/, const ProgressoVisita& /*progresso*/) {}
  // The report is final: it goes into the history.
  virtual void Registra(const RelatorioVisita& /*relatorio*/) {}
};

// What both drivers of a visit do the same way, whatever they run on.
// The steps of a list: the front end's, and closing the link with `fecha`.
template <typename Fecha>
void DaPassos(const std::vector<PassoVisita>& passos, const RelatorioVisita& relatorio,
              FrenteVisita& frente, Fecha fecha) {
  for (const PassoVisita& passo : passos) {
    switch (passo.tipo) {
      case PassoVisita::Tipo::Fecha:
        fecha();
        break;
      case PassoVisita::Tipo::EntraEmModo:
        frente.EntraEmModo(relatorio);
        break;
      case PassoVisita::Tipo::SaiDeModo:
        frente.SaiDeModo(relatorio);
        break;
      case PassoVisita::Tipo::Mostra:
        frente.Mostra(relatorio, passo.progresso);
        break;
      case PassoVisita::Tipo::Registra:
        frente.Registra(relatorio);
        break;
    }
  }
}

// A running transfer's entry packet and reports, as events of its visit: `conta` takes each.
class RepasseDaTransferencia final : public ObservadorTransferencia {
 public:
  using Conta = std::function<void(const EventoVisita&)>;
  RepasseDaTransferencia(Conta conta, std::function<Instante()> agora)
      : conta_(std::move(conta)), agora_(std::move(agora)) {}
  void EnviandoEntrada() override { conta_(EventoVisita::Entrando(agora_())); }
  void EntrouEmModoAtualizacao() override { Relata({Relato::Tipo::EntrouEmModoAtualizacao, 0}); }
  void ImpressoraPronta(int total) override { Relata({Relato::Tipo::ImpressoraPronta, total}); }
  void EnviandoBloco(int indice) override { Relata({Relato::Tipo::EnviandoBloco, indice}); }
  void BlocosEnviados() override { Relata({Relato::Tipo::BlocosEnviados, 0}); }

 private:
  void Relata(const Relato& relato) { conta_(EventoVisita::Relatou(relato, agora_())); }
  Conta conta_;
  std::function<Instante()> agora_;
};

class CondutorVisita {
 public:
  // `destino`: where each connection the visit asks for goes. `fonte`: the images. `cancelamento`:
  // a request to stop, asked for from any thread, heeded until the entry packet. All outlive this.
  CondutorVisita(MaquinaVisita& visita, Impressora& impressora, Destino destino, Relogio& relogio,
                 FonteImagem fonte, FrenteVisita& frente, Cancelamento& cancelamento);
  CondutorVisita(const CondutorVisita&) = delete;
  CondutorVisita& operator=(const CondutorVisita&) = delete;

  // Carries the visit out from where it stands until it waits for the user's answer (true) or has
  // concluded (false).
  bool Conduz();
  // The user's answer (with the printer as its detection left it, in a visit begun from an
  // identification), or word that the printer the question was about is gone; then Conduz.
  void Responde(bool sim, std::optional<Identificacao> identificacao = std::nullopt);
  void Mudou();

 private:
  void Aplica(const EventoVisita& evento);
  void Passos();
  // A request to stop, heeded before the entry packet, comes before the next action, once.
  bool Parou();
  EventoVisita Abre(bool assenta);

  MaquinaVisita& visita_;
  Impressora& impressora_;
  Destino destino_;
  Relogio& relogio_;
  FonteImagem fonte_;
  FrenteVisita& frente_;
  Cancelamento& cancelamento_;
  AcoesVisita acoes_;
  bool comecou_ = false;
  bool parou_ = false;
};

}  // namespace zq417
