#include "DetectorImpressora.h"

#include <system_error>

namespace zq417 {

// One worker: its pass, its thread and the request to terminate, which the body never looks at.
struct DetectorImpressora::ThreadTestaImpr {
  Corpo corpo;
  AoEntregar aoEntregar;
  Acorda acorda;
  std::thread fio;
  std::atomic<bool> terminar{false};
  bool terminou = false;  // guarded by the detector's mutex
};

DetectorImpressora::DetectorImpressora(const Identificacao& resultado, CriaFio criaFio)
    : resultado_(resultado), criaFio_(std::move(criaFio)) {}

DetectorImpressora::~DetectorImpressora() {
  EncerraTeste();
}

bool DetectorImpressora::IniciaTeste(Corpo corpo, AoEntregar aoEntregar, Acorda acorda,
                                     std::string* motivo) {
  EncerraTeste();
  ThreadTeste_ = std::make_unique<ThreadTestaImpr>();
  ThreadTestaImpr& trabalhador = *ThreadTeste_;
  trabalhador.corpo = std::move(corpo);
  trabalhador.aoEntregar = std::move(aoEntregar);
  trabalhador.acorda = std::move(acorda);
  try {
    trabalhador.fio = criaFio_([this, &trabalhador] { Execute(trabalhador); });
  } catch (const std::system_error& e) {
    // No thread, so no worker: EncerraTeste must not wait for one that never started.
    ThreadTeste_.reset();
    if (motivo != nullptr) *motivo = e.what();
    return false;
  }
  return true;
}

void DetectorImpressora::Execute(ThreadTestaImpr& trabalhador) {
  const Deteccao deteccao = trabalhador.corpo();
  // A connection that failed under the identification ends the pass here, with no verdict.
  if (deteccao != Deteccao::ConexaoPerdida) {
    const bool identificada = deteccao == Deteccao::Identificada;
    ImprDetectada_.store(identificada);
    // The hand-over carries a copy: the main thread never reads the worker's results while the
    // worker may write them.
    const Identificacao copia = resultado_;
    std::unique_lock trava(mutex_);
    entregaPendente_ = [&trabalhador, identificada, copia] {
      trabalhador.aoEntregar(identificada, copia);
    };
    entregaConcluida_ = false;
    mudou_.notify_all();  // a main thread already waiting in EncerraTeste serves it
    trava.unlock();
    trabalhador.acorda();
    trava.lock();
    mudou_.wait(trava, [this] { return entregaConcluida_; });
  }
  std::lock_guard trava(mutex_);
  trabalhador.terminou = true;
  mudou_.notify_all();
}

void DetectorImpressora::AtendeEntregas() {
  std::unique_lock trava(mutex_);
  if (!entregaPendente_) return;
  // Taken out before it runs, so a call made while it runs finds nothing to run twice.
  const auto entrega = std::move(entregaPendente_);
  entregaPendente_ = nullptr;
  trava.unlock();
  entrega();
  trava.lock();
  entregaConcluida_ = true;
  mudou_.notify_all();
}

void DetectorImpressora::EncerraTeste() {
  if (!ThreadTeste_) return;
  ThreadTeste_->terminar.store(true);
  // Wait for the whole pass, running its hand-over here if it comes: the worker cannot end before
  // the hand-over has run.
  for (;;) {
    std::unique_lock trava(mutex_);
    mudou_.wait(trava, [this] { return entregaPendente_ || ThreadTeste_->terminou; });
    if (ThreadTeste_->terminou) break;
    trava.unlock();
    AtendeEntregas();
  }
  ThreadTeste_->fio.join();
  ThreadTeste_.reset();
}

}  // namespace zq417
