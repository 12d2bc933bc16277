// Identifying a printer: its model, and the version and date of the firmware it runs, and whether
// the image this updater carries for that model is newer (a later date; versions are never
// compared).
#pragma once

#include "common/Relogio.h"
#include "link/PrinterLink.h"
#include "protocol/MaquinaIdentificacao.h"

namespace zq417 {

// Asks the printer for its model (twice: the first reply is not examined) and then for its version
// and date. True when a catalogue model answered and its version reply arrived.
// A ErroSocket thrown by the link passes through.
bool IdentificaImpressora(PrinterLink& link, Relogio& relogio, Identificacao& resultado);

// One detection pass, as the detection worker and the command line run it: purge, a pause, then
// identification. The one place where a connection lost during identification is told apart.
Deteccao ExecutaDeteccao(PrinterLink& link, Relogio& relogio, Identificacao& resultado);

}  // namespace zq417
