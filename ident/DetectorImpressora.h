// Detection on a worker thread: one worker, one detection pass, each time the link has been opened.
// The outcome reaches the main thread through a synchronous hand-over: the worker waits until the
// main thread has run it. No toolkit here: the front end says how to wake its main thread, and the
// main thread runs pending hand-overs from its event loop (AtendeEntregas) and while it waits for a
// worker to end (EncerraTeste), where nothing but hand-overs runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Identificacao.h"
#include "common/Fios.h"

namespace zq417 {

class DetectorImpressora {
 public:
  // Runs on the worker: one detection pass over the link, writing the results it was given.
  using Corpo = std::function<Deteccao()>;
  // Runs on the main thread inside the hand-over, with a copy of the results.
  using AoEntregar = std::function<void(bool identificada, const Identificacao& resultado)>;
  // Called on the worker: ask the main thread to call AtendeEntregas soon. Must not block.
  using Acorda = std::function<void()>;

  // `resultado` belongs to the printer object that owns this detector; a running worker alone
  // writes it.
  explicit DetectorImpressora(const Identificacao& resultado, CriaFio criaFio = CriaFioDoSistema);
  ~DetectorImpressora();  // EncerraTeste
  DetectorImpressora(const DetectorImpressora&) = delete;
  DetectorImpressora& operator=(const DetectorImpressora&) = delete;

  // Main thread. Stops the current worker, then starts a new one that runs `corpo` and hands its
  // outcome over through `aoEntregar`. A pass whose connection failed under it hands nothing over:
  // it has no verdict. False when the system would not create the thread: no worker exists then,
  // and `motivo` says why in the system's words.
  bool IniciaTeste(Corpo corpo, AoEntregar aoEntregar, Acorda acorda,
                   std::string* motivo = nullptr);
  // Main thread. Asks the worker to terminate (the body does not look), waits for its end while
  // running its hand-over, and frees it. Nothing when there is no worker.
  void EncerraTeste();
  // Main thread. Runs the hand-over that waits, if any.
  void AtendeEntregas();

  // The outcome of the last identification; read on the main thread while a worker may write it.
  bool ImprDetectada() const { return ImprDetectada_.load(); }
  // A worker exists (running or ended but not yet freed).
  bool TemTeste() const { return ThreadTeste_ != nullptr; }

 private:
  struct ThreadTestaImpr;
  void Execute(ThreadTestaImpr& trabalhador);

  const Identificacao& resultado_;
  CriaFio criaFio_;
  std::atomic<bool> ImprDetectada_{false};
  std::unique_ptr<ThreadTestaImpr> ThreadTeste_;

  std::mutex mutex_;
  std::condition_variable mudou_;
  std::function<void()> entregaPendente_;  // guarded by mutex_: a hand-over waiting to run
  bool entregaConcluida_ = false;          // guarded by mutex_: the last hand-over has run
};

}  // namespace zq417
