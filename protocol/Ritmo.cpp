// The programs' pacing on the network: every pause as the transfer gives it. Alone in its library,
// so that a test build of the updater can link its own definition in its place.
#include "MaquinaTransferencia.h"

namespace zq417::tempos {

std::chrono::milliseconds PausaNaRede(std::chrono::milliseconds pausa) {
  return pausa;
}

}  // namespace zq417::tempos
