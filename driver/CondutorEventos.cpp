#include "CondutorEventos.h"

#include "CondutorEventosDefinicoes.h"

namespace zq417 {

// The programs' driver, on the system's sockets and timers, compiled once here.
template class LinkEventosDe<RedeAsio>;

}  // namespace zq417
