// The printer's serial ports as they come and go, for the command line: `ports --watch`, the one
// port of `--serial auto`, and the bench of `update --serial auto --loop`, which takes printers one
// after another as they are plugged in.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/MapaSerial.h"
#include "link/VigiaPortas.h"
#include "printer/Impressora.h"

namespace zq417::cli {

// The value of --serial that asks for the printer port present rather than a named one.
inline constexpr const char* PortaAutomatica = "auto";

// `zq417 ports --watch`: the printer ports present, then each one that comes (+) and goes (-), a
// line each (a JSON object with --json), until Ctrl-C. The exit code.
int AcompanhaPortas(bool json);

// `--serial auto`: the one printer port present. Empty when there is none or several; `erro`
// then says which, and `saida` is the exit code.
std::optional<Destino> PortaUnica(std::string& erro, int& saida);

// A bench of printers plugged in one after another. A port counts as a new printer each time it
// appears: one unplugged and plugged in again is a new printer, one that restarts while it is
// being handled (after an update) is not. Ctrl-C ends the waiting.
class Bancada {
 public:
  Bancada();
  ~Bancada();
  Bancada(const Bancada&) = delete;
  Bancada& operator=(const Bancada&) = delete;

  // Diverts Ctrl-C to the bench, starts watching the ports and reads them: call it before the
  // program starts any other thread. False when the ports cannot be watched; `motivo` says why.
  bool Inicia(std::string* motivo);
  // The first port, in the map's order, that no printer was handled on since it appeared; waits
  // for one. Its name; empty once Ctrl-C has been pressed.
  std::optional<std::string> Proxima();
  Destino DestinoDe(const std::string& porta) const;
  // The printer on that port has been handled: the port counts again once it has gone and come
  // back.
  void Atendida(const std::string& porta);

 private:
  void Rele();  // with the lock held

  std::unique_ptr<MapaSerial> mapa_;
  std::vector<std::string> presentes_;         // in the map's order
  std::map<std::string, unsigned> chegada_;    // the number of each present port's appearance
  std::map<std::string, unsigned> atendidas_;  // the appearance whose printer was handled
  unsigned chegadas_ = 0;
  std::unique_ptr<VigiaPortas> vigia_;  // last: stopped first
};

}  // namespace zq417::cli
