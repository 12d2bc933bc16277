// Identifying a printer: its model, and the version and date of the firmware it runs, and whether
// the image this updater carries for that model is newer (a later date; versions are never
// compared).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "common/Relogio.h"
#include "link/PrinterLink.h"
#include "protocol/Pacotes.h"

namespace zq417 {

namespace tempos {
// The detection body's pause between the purge and the first model query: the link has just been
// opened, and the printer is given a moment before it is asked anything.
inline constexpr std::chrono::milliseconds PausaAntesIdentificacao{200};
// After each model or version query, before its reply is read: the time the printer is given to
// answer, so the read that follows finds the whole reply.
inline constexpr std::chrono::milliseconds PausaConsulta{100};
}  // namespace tempos

// The results of the last identification of one printer. Only IdentificaImpressora writes them,
// and a failure leaves what an earlier success wrote (see IdentificaImpressora).
struct Identificacao {
  std::int32_t ModeloDetectado = 0;  // 20001, 20002 or 20003
  std::string NomeModelo;
  std::array<char, TamVersaoImpr + 1> VersaoImpr{};  // 8 bytes and a zero nothing overwrites
  std::array<char, TamDataImpr + 1> DataImpr{};      // 19 bytes, dd/mm/yyyy first, and a zero
  float DiferencaDatas = 0;  // seconds, catalogue date minus printer date; > 0: image is newer

  // The version and date as texts: up to their first zero byte.
  std::string Versao() const { return std::string(VersaoImpr.data()); }
  std::string Data() const { return std::string(DataImpr.data()); }
  // The date as shown to the user: its first ten characters.
  std::string DataCurta() const { return Data().substr(0, 10); }
  bool AtualizacaoDisponivel() const { return DiferencaDatas > 0; }
};

// Asks the printer for its model (twice: the first reply is not examined) and then for its version
// and date. True when a catalogue model answered and its version reply arrived.
// A ErroSocket thrown by the link passes through.
bool IdentificaImpressora(PrinterLink& link, Relogio& relogio, Identificacao& resultado);

// How a detection pass ended. A connection that failed under it (a send raised ErroSocket) gives
// no verdict: the printer may well be there.
enum class Deteccao { Identificada, NaoIdentificada, ConexaoPerdida };

// One detection pass, as the detection worker and the command line run it: purge, a pause, then
// identification. The one place where a connection lost during identification is told apart.
Deteccao ExecutaDeteccao(PrinterLink& link, Relogio& relogio, Identificacao& resultado);

}  // namespace zq417
