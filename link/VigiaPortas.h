// Following the system's serial device map as ports come and go: a watcher on a thread of its own
// tells its owner that the map may have changed, and the owner runs discovery again. One small
// interface; one source file per platform (VigiaPortasLinux, VigiaPortasWin32).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "common/Relogio.h"

namespace zq417 {

namespace tempos {
// After the first change of a burst, the watcher lets the system finish before it says anything:
// udev makes a port's node, then gives it its group and makes its links; a driver writes the
// registry's value and its link. The whole burst makes one notice, and the port is ready to open
// by then. Well under a second, so a printer plugged in is identified at once to the eye.
inline constexpr std::chrono::milliseconds AssentamentoPortas{250};
}  // namespace tempos

// A running watch. It costs nothing while nothing changes: its thread blocks in the system's wait.
class VigiaPortas {
 public:
  // Called on the watcher's own thread after a burst of changes (possibly none that matter: the
  // owner compares). It may take its time: changes meanwhile make the next call. The owner does
  // its own work (discovery, the window) where it belongs; the watcher reads nothing of the map.
  using Aviso = std::function<void()>;

  // Stops the watch and joins its thread, within one AssentamentoPortas at most.
  virtual ~VigiaPortas() = default;
};

// Starts watching the system's map: the device folder on Linux (/dev or ZQ417_DEV_DIR), the
// registry's serial device map on Windows. Null when the system will not watch it; `motivo` then
// says why in the system's words. The settling pause goes through `relogio`, which must outlive
// the watch.
std::unique_ptr<VigiaPortas> VigiaPortasDoSistema(VigiaPortas::Aviso aviso, Relogio& relogio,
                                                  std::string* motivo = nullptr);

// How the window's controller makes its watcher: the system's, or a test's.
using CriaVigiaPortas = std::function<std::unique_ptr<VigiaPortas>(
    VigiaPortas::Aviso aviso, Relogio& relogio, std::string* motivo)>;

}  // namespace zq417
