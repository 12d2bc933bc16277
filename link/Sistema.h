// What the programs ask of the operating system beyond the printer link; one file per platform.
#pragma once

namespace zq417 {

// Raises the limit of open files to the most the system allows: a fleet keeps one connection
// per printer open, on the updater's side and on the emulator's.
void AumentaLimiteArquivos();

}  // namespace zq417
