// Winsock, shared by the printer link and the emulator.
#pragma once

#include <string>

namespace zq417 {

// Starts Winsock once per process, on first use; it runs until the process ends. False if it
// could not start, with the system's reason in `erro`.
bool IniciaWinsock(std::string* erro);

}  // namespace zq417
