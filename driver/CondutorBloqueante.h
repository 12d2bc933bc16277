// The blocking driver: runs a protocol machine (identification, transfer) over one printer link on
// the calling thread, each pause a pause of that thread through the clock seam. The window's
// worker and transfer thread, and the command line, drive their printers with it.
#pragma once

#include <array>
#include <string>

#include "common/Relogio.h"
#include "driver/Conducao.h"
#include "link/PrinterLink.h"
#include "protocol/JuntaResposta.h"
#include "protocol/Leitura.h"
#include "protocol/MaquinaProtocolo.h"

namespace zq417 {

// What a network read brought.
struct RespostaRede {
  enum class Estado {
    Inteira,         // the whole reply, `tamanho` bytes at the start of the destination
    NadaVeio,        // no whole reply within the bound; the connection stays
    ConexaoPerdida,  // the printer hung up or the receive failed, now or before; `motivo` says so
  };
  Estado estado = Estado::NadaVeio;
  int tamanho = 0;
  std::string motivo;
};

// The network side of one link as the blocking driver reads it: the bytes gathered for the reply
// being read, and what came after the last one.
class LeitorRede {
 public:
  explicit LeitorRede(PrinterLink& link) : link_(link), junta_(area_) {}
  LeitorRede(const LeitorRede&) = delete;
  LeitorRede& operator=(const LeitorRede&) = delete;

  // Gathers the whole reply `leitura` expects, receiving until it is whole or the read's bound,
  // counted on `relogio`, has passed; the reply goes to the start of `destino`. What came after it,
  // with no packet between, is the next read's start.
  RespostaRede Le(const Leitura& leitura, Relogio& relogio, AreaResposta& destino);
  // A packet goes, or the link is purged: what was gathered goes, and what the connection holds.
  void Limpa();

 private:
  PrinterLink& link_;
  std::array<std::uint8_t, TamAcumula> area_{};
  JuntaResposta junta_;
};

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
