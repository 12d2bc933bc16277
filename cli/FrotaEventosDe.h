// The visits to network printers on one event loop, on the calling thread: each printer is a
// connection, a timer and its visit's state, so ten thousand cost memory and descriptors, not
// threads. The loop runs once for the identifications and once for the updates; the question to
// the user comes between, with the loop stopped. Like the blocking driver (printer/
// ConducaoVisita.h), this carries a visit's actions out and feeds it the events they bring, and
// decides nothing about a printer. A fleet too large for one loop runs several of these, one per
// thread, each with its share of the printers (FrotaEventos.cpp).
//
// Written once over what it runs on, as LinkEventosDe is: the program on the system's loop
// (FrotaEventos), the tests on a simulated network in virtual time. A loop for it gives the network
// its links take (Rede, with Contexto() for LinkEventosDe<Rede>), the io_context its turns are
// posted on (Executor()), a run of the loop until `terminou` says so or nothing is left (Roda), and
// its clock (Agora()).
#pragma once

#include <asio/io_context.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Frota.h"
#include "Revezamento.h"
#include "driver/CondutorEventos.h"

namespace zq417::cli {

// Descriptors kept free of printers: the standard streams' spares, an image file being read, the
// first event loop's own, whatever the libraries open.
inline constexpr std::size_t DescritoresReservados = 32;
// What each further event loop opens once its first socket or timer is made (its epoll, its
// wake-up event and its timer), after the descriptors were counted.
inline constexpr std::size_t DescritoresPorLaco = 3;

// How many printers a run serves at once, for the whole process.
struct Simultaneidade {
  std::size_t simultaneas = 1;  // printers under way at once
  // Each printer keeps its connection from its identification to its update.
  bool mantemConexoes = true;
};

// For `impressoras` printers: every one at once unless --jobs (`jobs`, 0: all) says fewer, and
// never more than the descriptors left, as each printer under way holds one connection. When every
// printer fits, each keeps its connection from its identification to its update; when not, each
// lets it go while it waits for the answer, and its visit makes it anew. Says so on standard error
// when targets must wait for descriptors or connect anew: call it once per run. `lacos`: how many
// event loops the run has.
Simultaneidade DecideSimultaneas(std::size_t impressoras, int jobs, std::size_t lacos = 1);

template <class Laco>
class FrotaEventosDe final : public Frota {
 public:
  // `laco`: what the loop is made from.
  template <class... ArgsLaco>
  FrotaEventosDe(const std::vector<Destino>& destinos, int jobs, const OpcoesVisita& opcoes,
                 FonteImagem fonte, FrenteVisita& frente, ArgsLaco&&... laco)
      : laco_(std::forward<ArgsLaco>(laco)...),
        jobs_(jobs),
        fonte_(std::move(fonte)),
        frente_(frente) {
    impressoras_.reserve(destinos.size());
    for (const Destino& destino : destinos) {
      auto p = std::make_unique<Impressora>(*this, destino);
      visitas.push_back(std::make_unique<MaquinaVisita>(OpcoesPara(opcoes, destino)));
      p->visita = visitas.back().get();
      impressoras_.push_back(std::move(p));
    }
  }

  void Identifica() override {
    if (!repartida_) {
      const Simultaneidade s = DecideSimultaneas(impressoras_.size(), jobs_);
      simultaneas_ = s.simultaneas;
      mantemConexoes_ = s.mantemConexoes;
    }
    std::vector<std::size_t> todas(impressoras_.size());
    for (std::size_t i = 0; i < todas.size(); ++i) todas[i] = i;
    revezamento_.Roda(todas, simultaneas_, [this](std::size_t i) {
      Impressora& p = *impressoras_[i];
      p.Aplica(EventoVisita::Inicia(laco_.Agora()));
      Prossegue(p);
    });
  }

  void Atualiza(bool sim) override {
    std::vector<std::size_t> fila;
    for (std::size_t i = 0; i < impressoras_.size(); ++i)
      if (impressoras_[i]->visita->EsperaResposta()) fila.push_back(i);
    revezamento_.Roda(fila, simultaneas_, [this, sim](std::size_t i) {
      Impressora& p = *impressoras_[i];
      if (!p.Parou()) p.Aplica(EventoVisita::Respondeu(sim, laco_.Agora()));
      Prossegue(p);
    });
  }

  // For a fleet spread over several loops, which decides for the whole process: this loop's share
  // of the printers under way at once, and whether connections are kept. Its Identifica then
  // decides nothing and says nothing.
  void Reparte(std::size_t simultaneas, bool mantemConexoes) {
    simultaneas_ = simultaneas;
    mantemConexoes_ = mantemConexoes;
    repartida_ = true;
  }

  // From the thread of the request: only what is safe from any thread is touched here. Each
  // printer's call-off is seen by the loop before its next action, and by its transfer before the
  // entry packet.
  void Interrompe() override {
    for (const auto& p : impressoras_) p->cancelamento.Pede();
  }

 private:
  using Link = LinkEventosDe<typename Laco::Rede>;

  // One printer: its link on the loop, and where its visit stands.
  struct Impressora {
    Impressora(FrotaEventosDe& frota, const Destino& d)
        : frota(frota),
          destino(d),
          repasse(
              [this](const EventoVisita& evento) {
                Aplica(evento);
                this->frota.Passos(*this);
              },
              [this] { return this->frota.laco_.Agora(); }) {}

    void Aplica(const EventoVisita& evento) { acoes = visita->Trata(evento); }
    // A request to stop, heeded before the entry packet, comes before the next action, once.
    bool Parou() {
      if (parou || !cancelamento.Pedido()) return false;
      parou = true;
      Aplica(EventoVisita::Parar(frota.laco_.Agora()));
      return true;
    }

    FrotaEventosDe& frota;
    Destino destino;
    MaquinaVisita* visita = nullptr;
    std::unique_ptr<Link> link;  // from its first connection to the end of the run
    Cancelamento cancelamento;   // made with the fleet, never moved: any thread may reach it
    AcoesVisita acoes;
    bool parou = false;
    RepasseDaTransferencia repasse;  // the running transfer's entry and reports, to the visit
  };

  Link& LinkDe(Impressora& p) {
    if (!p.link) {
      p.link = std::make_unique<Link>(laco_.Contexto());
      p.link->DefineRotulo(p.destino.texto);
    }
    return *p.link;
  }

  // --- Carrying a visit out ---------------------------------------------------------------------

  void Passos(Impressora& p) {
    DaPassos(p.acoes.passos, p.visita->Relatorio(), frente_, [&p] {
      if (p.link) p.link->FechaConexao();
    });
    p.acoes.passos.clear();
  }

  // Carries the visit's actions out until one has to be waited for, or the visit waits for the
  // answer or has concluded: then its turn goes to the next printer.
  void Prossegue(Impressora& p) {
    for (;;) {
      Passos(p);
      const AcaoVisita acao = *p.acoes.acao;
      if (acao.tipo != AcaoVisita::Tipo::Conclusao && p.Parou()) continue;
      switch (acao.tipo) {
        case AcaoVisita::Tipo::Conecta:
          return Conecta(p, false);
        case AcaoVisita::Tipo::Liga:
          // The connection of its identification, kept through the confirmation, unless it was
          // let go for want of descriptors (one the printer dropped while idle is the visit's to
          // find).
          if (!acao.nova && p.link && p.link->Aberto()) {
            p.Aplica(EventoVisita::Conectou(true, false, "", laco_.Agora()));
            continue;
          }
          return Conecta(p, true);
        case AcaoVisita::Tipo::Conduz:
          return p.link->Conduz(
              *acao.maquina, &p.repasse,
              [this, &p] {
                p.Aplica(EventoVisita::Conduziu(p.cancelamento.Pedido(), laco_.Agora()));
                Prossegue(p);
              },
              &p.cancelamento);
        case AcaoVisita::Tipo::PreparaImagem:
          p.Aplica(EventoVisita::ImagemPronta(fonte_(*acao.modelo), laco_.Agora()));
          continue;
        case AcaoVisita::Tipo::PedeConfirmacao:
          if (!mantemConexoes_ && p.link) p.link->FechaConexao();
          return revezamento_.Libera();
        case AcaoVisita::Tipo::Espera:
          return LinkDe(p).Espera(acao.duracao, [this, &p] {
            p.Aplica(EventoVisita::Esperou(laco_.Agora()));
            Prossegue(p);
          });
        case AcaoVisita::Tipo::Conclusao:
          if (p.link) p.link->FechaConexao();
          return revezamento_.Libera();
      }
    }
  }

  // A new connection; `assenta`: given the settling a detection pass gives a new link.
  void Conecta(Impressora& p, bool assenta) {
    LinkDe(p).Conecta(
        p.destino.endereco, p.destino.porta, [this, &p, assenta](const std::string& motivo) {
          if (!motivo.empty() || !assenta) {
            p.Aplica(EventoVisita::Conectou(motivo.empty(), true, motivo, laco_.Agora()));
            return Prossegue(p);
          }
          p.link->Espera(tempos::PausaAntesIdentificacao, [this, &p] {
            p.Aplica(EventoVisita::Conectou(true, true, "", laco_.Agora()));
            Prossegue(p);
          });
        });
  }

  // First: the printers' sockets and timers go before the loop they belong to.
  Laco laco_;
  const int jobs_;
  FonteImagem fonte_;
  FrenteVisita& frente_;
  std::vector<std::unique_ptr<Impressora>> impressoras_;
  std::size_t simultaneas_ = 1;  // printers under way at once
  bool mantemConexoes_ = true;
  bool repartida_ = false;  // the two above given by Reparte
  Revezamento revezamento_{laco_.Executor(),
                           [this] { laco_.Roda([this] { return revezamento_.Concluido(); }); }};
};

}  // namespace zq417::cli
