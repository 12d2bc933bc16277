// What the front end and both drivers share about one run of a protocol machine, whichever driver
// runs it: what the front end hears of a transfer as it goes, its call-off before the update entry
// packet, and the walk through the machine's actions that both drivers take (Conducao).
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>

#include "protocol/MaquinaProtocolo.h"

namespace zq417 {

// What the front end hears of a transfer as it goes, in this order. Called on the thread that
// drives it.
class ObservadorTransferencia {
 public:
  virtual ~ObservadorTransferencia() = default;
  // The update entry packet goes now: no call-off counts from here on, and whatever the printer
  // answers it may be waiting for its image. Called just before the packet is written.
  virtual void EnviandoEntrada() {}
  // The printer answered the update entry: it waits for its image from here on.
  virtual void EntrouEmModoAtualizacao() {}
  // The printer is ready: blocks 0 to `totalBlocos` - 1 will go.
  virtual void ImpressoraPronta(int /*totalBlocos*/) {}
  // Before each block's first writing (and block 0's after a restart).
  virtual void EnviandoBloco(int /*indice*/) {}
  // Every block went; the end packet is next.
  virtual void BlocosEnviados() {}
};

// Calling a transfer off from another thread, which is possible only until the update entry packet
// is written: before it the printer has heard nothing of an update; from it on the printer waits
// for its image, and only the protocol's own outcomes may end the transfer.
class Cancelamento {
 public:
  // Any thread. True when the transfer will stop before writing the entry packet; false once it
  // has written it (or is about to).
  bool Pede() {
    int livre = Livre;
    return estado_.compare_exchange_strong(livre, Cancelada) || livre == Cancelada;
  }
  // The driver, just before the entry packet: true when it may write it; no request counts after.
  bool Compromete() {
    int livre = Livre;
    return estado_.compare_exchange_strong(livre, Comprometida);
  }
  bool Pedido() const { return estado_.load() == Cancelada; }

 private:
  static constexpr int Livre = 0, Comprometida = 1, Cancelada = 2;
  std::atomic<int> estado_{Livre};
};

// One run of a machine as a driver walks it: the call-off before the start, the steps of each list
// in order (reports handed to the observer on the way), then its action, with the call-off of a
// write that allows no way back. The driver carries out what it is given (a purge, a pause, a
// write, a read) and answers with the event it brought. Both drivers walk their machines through
// here, so they cannot differ in what a call-off or a report does.
class Conducao {
 public:
  // Begins a run of `maquina`: called off at once when `cancelamento` (when given) has been asked
  // and the machine heeds it; else started. The machine, the observer and the call-off must outlive
  // the run.
  void Comeca(MaquinaProtocolo& maquina, ObservadorTransferencia* observador,
              Cancelamento* cancelamento, Instante agora);
  // The next step for the driver (a purge or a pause), in order; null once only the list's action
  // is left. Reports go to the observer here.
  const Passo* ProximoPasso();
  // The action that ends the list; the driver carries it out unless the machine has concluded.
  const Acao& Final() const { return acoes_.Final(); }
  // Just before the action's write: for a write that allows no way back, the event to give the
  // machine instead when the run was called off (nothing is written); otherwise none, and such a
  // write is told to the observer (EnviandoEntrada) as it goes.
  std::optional<Evento> AntesDeEscrever(Instante agora);
  // The event the action brought: the machine's next list.
  void Aplica(const Evento& evento);

 private:
  MaquinaProtocolo* maquina_ = nullptr;
  ObservadorTransferencia* observador_ = nullptr;
  Cancelamento* cancelamento_ = nullptr;
  Acoes acoes_;
  std::size_t cursor_ = 0;  // the next of acoes_'s steps
};

}  // namespace zq417
