// Keeps the computer awake and running while a printer waits for its image: a printer cut off in
// update mode may not start again. One small interface, one file per system: on Linux a logind
// inhibitor lock over the system bus (sleep, shutdown and the lid switch, "block" mode); on
// Windows the execution state that keeps the system from sleeping.
#pragma once

#include <memory>
#include <string>

namespace zq417 {

class TravaEnergia {
 public:
  virtual ~TravaEnergia() = default;
  // Asks the system to hold off sleep and shutdown until Solta. False when it would not (no system
  // bus, no logind): `motivo` then says why, and the update goes on without. Any thread.
  virtual bool Toma(std::string* motivo = nullptr) = 0;
  // Lets the system sleep and shut down again; nothing when the lock is not held. Any thread.
  virtual void Solta() = 0;
};

// The system's own. On Linux the system bus is the one DBUS_SYSTEM_BUS_ADDRESS names, when set.
std::unique_ptr<TravaEnergia> TravaEnergiaDoSistema();

}  // namespace zq417
