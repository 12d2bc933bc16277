/*
 * Lifts this process's soft open-file limit to its hard limit, which needs no privilege.
 */
#include <sys/resource.h>

#include "Sistema.h"

namespace zq417 {

void AumentaLimiteArquivos() {
  rlimit limite{};
  if (::getrlimit(RLIMIT_NOFILE, &limite) == 0 && limite.rlim_cur < limite.rlim_max) {
    limite.rlim_cur = limite.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limite);
  }
}

}  // namespace zq417
