// The event-loop fleet on the system's loop, TCP sockets and steady clock (FrotaEventosDe.h).
#include <chrono>

#include "FrotaEventosDe.h"

namespace zq417::cli {

namespace {

// The system's loop: one thread runs it, so nothing inside locks.
struct LacoDoSistema {
  using Rede = RedeAsio;
  asio::io_context contexto{1};
  asio::io_context& Contexto() { return contexto; }
  asio::io_context& Executor() { return contexto; }
  // Until nothing is left: every stage freed and every socket and timer of its printers done.
  void Roda(const std::function<bool()>& /*terminou*/) {
    contexto.restart();
    contexto.run();
  }
  static Instante Agora() { return std::chrono::steady_clock::now(); }
};

}  // namespace

std::unique_ptr<Frota> FrotaEventos(const std::vector<Destino>& destinos, int jobs,
                                    const OpcoesVisita& opcoes, FonteImagem fonte,
                                    FrenteVisita& frente) {
  return std::make_unique<FrotaEventosDe<LacoDoSistema>>(destinos, jobs, opcoes, std::move(fonte),
                                                         frente);
}

}  // namespace zq417::cli
