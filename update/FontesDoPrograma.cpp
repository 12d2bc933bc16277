// The program's own sources of firmware: its folders, its images, its keys. Apart from the rest of
// update/, for only a program (or a test) links the keys it carries (zq417_chaves).
#include "Imagens.h"

namespace zq417 {

FontesFirmware FontesDoPrograma() {
  FontesFirmware fontes;
  fontes.pastas = PastasFirmware();
  fontes.Embutidas = ImagemDoPrograma;
  // The keys are read once: they are the program's, and never change while it runs.
  static const std::vector<ChavePublica> chaves = LeChaves(ChavesDoPrograma());
  fontes.chaves = chaves;
  bool imagens = false;
  for (const ModeloImpressora& modelo : CatalogoFirmware)
    imagens = imagens || !ImagemDoPrograma(modelo.Codigo).empty();
  fontes.desenvolvimento = ChavesDoPrograma().empty() && !imagens;
  return fontes;
}

}  // namespace zq417
