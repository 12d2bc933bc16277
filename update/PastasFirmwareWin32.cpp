// The folders of an installed program's firmware images on Windows.
#include "Imagens.h"

namespace zq417 {

std::vector<std::filesystem::path> PastasFirmwareDoSistema() {
  return {};  // an installed program keeps its images next to it
}

}  // namespace zq417
