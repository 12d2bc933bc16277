// The folders of an installed program's firmware images on Windows. The folder next to an
// installed program is under Program Files, which a standard user cannot write: the technician's
// own folder comes first, then the one every user of the computer shares.
#include "Imagens.h"

#include "common/Caminhos.h"

namespace zq417 {

std::vector<std::filesystem::path> PastasFirmwareDoSistema() {
  std::vector<std::filesystem::path> pastas;
  for (const char* variavel : {"LOCALAPPDATA", "ProgramData"})
    if (auto pasta = CaminhoDoAmbiente(variavel)) pastas.push_back(*pasta / "ZQ417" / "firmware");
  return pastas;
}

}  // namespace zq417
