// What the command line asks of the operating system; one file per platform.
#pragma once

namespace zq417::cli {

// Raises the limit of open files to the most the system allows: a fleet keeps one connection
// per printer open.
void AumentaLimiteArquivos();

}  // namespace zq417::cli
