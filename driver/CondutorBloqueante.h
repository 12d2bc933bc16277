// The blocking driver: runs a protocol machine (identification, transfer) over one printer link on
// the calling thread, each pause a pause of that thread through the clock seam. The window's
// worker and transfer thread, and the command line, drive their printers with it.
#pragma once

#include "common/Relogio.h"
#include "driver/Conducao.h"
#include "link/PrinterLink.h"
#include "protocol/Leitura.h"
#include "protocol/MaquinaProtocolo.h"

namespace zq417 {

// What a network read of the link looks for: the whole reply `leitura` expects, and how many of the
// bytes gathered it takes. `leitura` must outlive what this returns.
AchaResposta AchaRespostaDe(const Leitura& leitura);

// Runs `maquina` from its start to its conclusion over `link`: writes from BufEnvio, reads into
// BufResposta, pauses through `relogio`, and answers each write and read with its event, the
// instant of `relogio` included. A serial read is the link's read of one reply. A network read
// gathers the whole reply the machine expects, within its bound, and hands over that reply alone;
// before each packet the network side drops what the connection holds, so nothing received for an
// earlier packet is judged. A socket error the link raises, and a connection the printer closed,
// become LinkFalhou. A call-off asked for through `cancelamento` (when given) before the start or
// before a write that allows no way back reaches the machine as Cancela. Reports go to
// `observador`, when given, and so does the moment a write that allows no way back goes
// (EnviandoEntrada).
void ConduzMaquina(MaquinaProtocolo& maquina, PrinterLink& link, Relogio& relogio,
                   ObservadorTransferencia* observador = nullptr,
                   Cancelamento* cancelamento = nullptr);

}  // namespace zq417
