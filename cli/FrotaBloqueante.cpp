// The visits on the blocking driver, each on a thread of its own that sleeps through the
// protocol's pauses: for a serial port, where the link itself is blocking.
#include "Frota.h"
#include "Paralelo.h"
#include "common/Relogio.h"

namespace zq417::cli {

namespace {

// One printer: its visit, its link, and the driver between them.
struct Tarefa {
  Tarefa(const Destino& destino, const OpcoesVisita& opcoes, const FonteImagem& fonte,
         FrenteVisita& frente, std::unique_ptr<MaquinaVisita>& lugar)
      : visita(*(lugar = std::make_unique<MaquinaVisita>(OpcoesPara(opcoes, destino)))),
        condutor(visita, impressora, destino, RelogioReal(), fonte, frente, cancelamento) {
    impressora.DefineRotulo(destino.texto);
  }
  MaquinaVisita& visita;
  zq417::Impressora impressora;
  Cancelamento cancelamento;
  CondutorVisita condutor;
};

class Bloqueante final : public Frota {
 public:
  Bloqueante(const std::vector<Destino>& destinos, int jobs, const OpcoesVisita& opcoes,
             const FonteImagem& fonte, FrenteVisita& frente)
      : jobs_(jobs > 0 ? jobs : static_cast<int>(destinos.size())) {
    visitas.resize(destinos.size());
    for (std::size_t i = 0; i < destinos.size(); ++i)
      tarefas_.push_back(std::make_unique<Tarefa>(destinos[i], opcoes, fonte, frente, visitas[i]));
  }

  void Identifica() override {
    ParaCada(tarefas_.size(), jobs_, [&](std::size_t i) { Conduz(*tarefas_[i]); });
  }

  void Atualiza(bool sim) override {
    ParaCada(tarefas_.size(), jobs_, [&](std::size_t i) {
      Tarefa& t = *tarefas_[i];
      if (!t.visita.EsperaResposta()) return;
      t.condutor.Responde(sim);
      Conduz(t);
    });
  }

  void Interrompe() override {
    for (const auto& tarefa : tarefas_) tarefa->cancelamento.Pede();
  }

 private:
  // Until the visit waits for the answer or has concluded; a concluded visit's port goes back to
  // the system.
  static void Conduz(Tarefa& t) {
    if (!t.condutor.Conduz()) t.impressora.Fecha();
  }

  int jobs_;
  std::vector<std::unique_ptr<Tarefa>> tarefas_;
};

}  // namespace

std::unique_ptr<Frota> FrotaBloqueante(const std::vector<Destino>& destinos, int jobs,
                                       const OpcoesVisita& opcoes, FonteImagem fonte,
                                       FrenteVisita& frente) {
  return std::make_unique<Bloqueante>(destinos, jobs, opcoes, fonte, frente);
}

}  // namespace zq417::cli
