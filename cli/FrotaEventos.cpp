// The event-loop fleet on the system's loop, TCP sockets and steady clock (FrotaEventosDe.h): one
// loop on one thread, or, for a fleet whose round of blocks one thread could not serve within the
// pause between blocks, one loop per core.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "FrotaEventosDe.h"
#include "Paralelo.h"
#include "common/Sistema.h"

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

using FrotaDeUmLaco = FrotaEventosDe<LacoDoSistema>;

// Printers under way at once that one loop serves alone. A block costs the updater about 17 µs of
// processor time (bench/bench.sh, 300 and 1000 printers on one loop: 3.6 to 4.1 ms per printer for
// its 232 packets), so a round of 300 blocks keeps the loop busy for 5 ms, a tenth of the 50 ms
// pause between blocks: no printer's packet waits for the others longer than that. At 1000 on one
// loop the transfers still kept their floor, but a round took a third of the pause, and by 3000 it
// takes all of it.
constexpr std::size_t ImpressorasPorLaco = 300;

// How many loops: one while the printers under way at once fit one; else one per core, and no
// more than keep each loop within ImpressorasPorLaco.
std::size_t LacosPara(std::size_t impressoras, int jobs) {
  const std::size_t juntas =
      jobs > 0 ? std::min(impressoras, static_cast<std::size_t>(jobs)) : impressoras;
  if (juntas <= ImpressorasPorLaco) return 1;
  const std::size_t nucleos = std::max(1u, std::thread::hardware_concurrency());
  return std::min(nucleos, (juntas + ImpressorasPorLaco - 1) / ImpressorasPorLaco);
}

// The printers on several loops, each a fleet of its own on a thread of its own: printer i on loop
// i mod the number of loops, for the whole run. The loops share nothing but what is safe from any
// thread: the front end, the images (ImagensCompartilhadas locks), and the counts decided before
// they start. How many may be under way at once, and the warnings about it, are the process's:
// decided once, here, and split between the loops.
class FrotaEmLacos final : public Frota {
 public:
  FrotaEmLacos(const std::vector<Destino>& destinos, int jobs, const OpcoesVisita& opcoes,
               const FonteImagem& fonte, FrenteVisita& frente, std::size_t lacos)
      : jobs_(jobs), impressoras_(destinos.size()) {
    std::vector<std::vector<Destino>> partes(lacos);
    for (std::size_t i = 0; i < destinos.size(); ++i) partes[i % lacos].push_back(destinos[i]);
    for (const auto& parte : partes)
      lacos_.push_back(std::make_unique<FrotaDeUmLaco>(parte, jobs, opcoes, fonte, frente));
    // The visits in the targets' order, taken over from the loops: each of their printers keeps
    // its own pointer to its visit.
    visitas.reserve(destinos.size());
    for (std::size_t i = 0; i < destinos.size(); ++i)
      visitas.push_back(std::move(lacos_[i % lacos]->visitas[i / lacos]));
  }

  void Identifica() override {
    const Simultaneidade s = DecideSimultaneas(impressoras_, jobs_, lacos_.size());
    // Fewer allowed at once than there are loops (a low descriptor limit): that many loops run at
    // a time, one printer each.
    juntos_ = std::min(lacos_.size(), std::max<std::size_t>(s.simultaneas, 1));
    for (const auto& laco : lacos_)
      laco->Reparte(std::max<std::size_t>(s.simultaneas / juntos_, 1), s.mantemConexoes);
    EmCadaLaco([](FrotaDeUmLaco& laco) { laco.Identifica(); });
  }

  void Atualiza(bool sim) override {
    EmCadaLaco([sim](FrotaDeUmLaco& laco) { laco.Atualiza(sim); });
  }

  void Interrompe() override {
    for (const auto& laco : lacos_) laco->Interrompe();
  }

 private:
  // Runs `etapa` on every loop, each on a thread, at most juntos_ at once, and returns once every
  // one has. What one throws ends only its own loop's run; the first is thrown here, after all.
  template <class Etapa>
  void EmCadaLaco(Etapa etapa) {
    std::mutex mutex;
    std::exception_ptr erro;
    ParaCada(lacos_.size(), static_cast<int>(juntos_), [&](std::size_t k) {
      try {
        etapa(*lacos_[k]);
      } catch (...) {
        const std::lock_guard trava(mutex);
        if (!erro) erro = std::current_exception();
      }
    });
    if (erro) std::rethrow_exception(erro);
  }

  const int jobs_;
  const std::size_t impressoras_;
  std::size_t juntos_ = 1;  // loops running at once
  std::vector<std::unique_ptr<FrotaDeUmLaco>> lacos_;
};

}  // namespace

Simultaneidade DecideSimultaneas(std::size_t impressoras, int jobs, std::size_t lacos) {
  Simultaneidade s;
  const std::size_t n = impressoras;
  s.simultaneas = jobs > 0 ? std::min<std::size_t>(n, static_cast<std::size_t>(jobs)) : n;
  const std::optional<Descritores> descritores = DescritoresDoProcesso();
  if (!descritores) return s;  // no such limit here
  const std::size_t ocupados =
      descritores->abertos + DescritoresReservados + DescritoresPorLaco * (lacos - 1);
  const std::size_t livres =
      descritores->limite > ocupados ? descritores->limite - ocupados : std::size_t{1};
  s.mantemConexoes = n <= livres;
  if (s.simultaneas > livres) {
    std::fprintf(stderr,
                 "Aviso: o sistema permite a este programa só %zu arquivos abertos (ulimit -n): "
                 "%zu impressoras são atendidas de cada vez, e as outras esperam por "
                 "descritores livres.\n",
                 descritores->limite, livres);
    s.simultaneas = livres;
  }
  if (!s.mantemConexoes) {
    std::fprintf(stderr,
                 "Aviso: as conexões com as %zu impressoras não cabem abertas todas até a "
                 "confirmação: cada impressora se conecta de novo para a atualização. Para "
                 "atendê-las todas juntas, aumente o limite de arquivos abertos (ulimit -Hn).\n",
                 n);
  }
  std::fflush(stderr);
  return s;
}

std::unique_ptr<Frota> FrotaEventos(const std::vector<Destino>& destinos, int jobs,
                                    const OpcoesVisita& opcoes, FonteImagem fonte,
                                    FrenteVisita& frente, std::size_t lacos) {
  if (lacos == 0) lacos = LacosPara(destinos.size(), jobs);
  lacos = std::min(lacos, destinos.size());
  if (lacos <= 1)
    return std::make_unique<FrotaDeUmLaco>(destinos, jobs, opcoes, std::move(fonte), frente);
  return std::make_unique<FrotaEmLacos>(destinos, jobs, opcoes, fonte, frente, lacos);
}

}  // namespace zq417::cli
