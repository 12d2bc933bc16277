// What the front end and both drivers share about one run of a protocol machine, whichever driver
// runs it: what the front end hears of a transfer as it goes, and its call-off before the update
// entry packet.
#pragma once

#include <atomic>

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

// Hands a report of the machine to `observador`, when given. Both drivers report through here.
void RelataAoObservador(ObservadorTransferencia* observador, const Relato& relato);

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

}  // namespace zq417
