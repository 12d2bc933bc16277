// The pacing of the updater's test builds (zq417-ritmo-curto, and the window's tests): a tenth of
// every pause on the network, so that an end-to-end test of a decision does not spend a quarter of
// a minute of pacing on each transfer. Linked only into test programs, in place of
// protocol/Ritmo.cpp; the programs that ship never see it. Reads keep their bounds, and a serial
// line keeps its pauses.
#include "protocol/MaquinaTransferencia.h"

namespace zq417::tempos {

std::chrono::milliseconds PausaNaRede(std::chrono::milliseconds pausa) {
  return pausa / 10;
}

}  // namespace zq417::tempos
