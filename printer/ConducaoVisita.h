// The blocking driver of a visit to one printer (visit/MaquinaVisita.h): carries the visit's
// actions out over one printer on the calling thread, its pauses through the clock seam, and feeds
// it the events they bring. It decides nothing about the printer: the visit does, and what the
// person sees, what keeps the computer up and what is recorded is the front end's (FrenteVisita).
// The window's transfer thread, the command line on a serial port and its bench drive their
// visits with it; network fleets drive theirs on the event loop (cli/FrotaEventos.cpp).
#pragma once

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
  class Repasse;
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
