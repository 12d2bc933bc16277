// The folders of an installed program's firmware images on Linux.
#include "Imagens.h"

#include "common/Caminhos.h"

namespace zq417 {

std::filesystem::path PastaFirmwareDoPacote() {
  return ZQ417_PASTA_FIRMWARE_SISTEMA;
}

std::vector<std::filesystem::path> PastasFirmwareDoSistema() {
  std::vector<std::filesystem::path> pastas;
  // A relative XDG_DATA_HOME is ignored, as freedesktop.org's rules for these folders say: it would
  // make the folder depend on where the program was started.
  if (auto dados = CaminhoDoAmbiente("XDG_DATA_HOME"); dados && dados->is_absolute())
    pastas.push_back(*dados / "zq417" / "firmware");
  else if (auto casa = CaminhoDoAmbiente("HOME"); casa && casa->is_absolute())
    pastas.push_back(*casa / ".local" / "share" / "zq417" / "firmware");
  pastas.push_back(PastaFirmwareDoPacote());
  return pastas;
}

}  // namespace zq417
