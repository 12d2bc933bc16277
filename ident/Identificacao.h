// Identifying a printer over its link, on the calling thread: the identification machine driven
// by the blocking driver. The exchange itself, its pauses and its results are in
// protocol/MaquinaIdentificacao.h.
#pragma once

#include "common/Relogio.h"
#include "link/PrinterLink.h"
#include "protocol/MaquinaIdentificacao.h"

namespace zq417 {

// Asks the printer for its model (twice: the first reply is not examined) and then for its version
// and date. Identificada when a catalogue model answered and its version reply arrived; a link
// that failed under it gives ConexaoPerdida. `resultado` is written as MaquinaIdentificacao says.
// `oferta`: the version and date offered each model (MaquinaIdentificacao).
Deteccao IdentificaImpressora(PrinterLink& link, Relogio& relogio, Identificacao& resultado,
                              const OfertaFirmware& oferta = {});

// One detection pass, as the detection worker and the command line run it: purge, a pause, then
// identification. The one place where a connection lost during identification is told apart.
Deteccao ExecutaDeteccao(PrinterLink& link, Relogio& relogio, Identificacao& resultado,
                         const OfertaFirmware& oferta = {});

}  // namespace zq417
