// The port watcher on Linux: inotify on a device folder, for the entries the serial device map
// takes (nodes and links alike).
#pragma once

#include <memory>
#include <string>

#include "VigiaPortas.h"

namespace zq417 {

// Watches `pasta` (normally /dev) for entries of the map's names made, removed or renamed. Null
// when the folder cannot be watched; `motivo` then says why.
std::unique_ptr<VigiaPortas> VigiaPastaDispositivos(const std::string& pasta,
                                                    VigiaPortas::Aviso aviso, Relogio& relogio,
                                                    std::string* motivo = nullptr);

}  // namespace zq417
