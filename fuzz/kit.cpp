// kit.json read as a kit once its signature has verified (InterpretaKit): any bytes, as if signed,
// so that the reading itself is tried without a key. The kit's folder holds one image, 20001.bin
// (1024 bytes: 0 to 255, four times), which fuzz/corpus/gera.sh describes in its seeds. A kit is
// accepted only whole: a sequence of at least 1, images of the catalogue each listed once, each
// exactly the bytes of its file with that length and SHA-256, its version and date in the
// catalogue's forms. A refusal says why, with nothing of the input shown raw.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "common/Caminhos.h"
#include "common/Cripto.h"
#include "fuzz/apoio/DadosFuzz.h"
#include "update/Kits.h"

namespace {

namespace fs = std::filesystem;
using namespace zq417;

// The kit's folder, made once for the run, removed when it ends.
struct PastaDoKit {
  PastaDoKit() {
    // A name of its own for each run, so that runs side by side keep apart.
    caminho =
        fs::temp_directory_path() / ("zq417-fuzz-kit-" + std::to_string(std::random_device{}()));
    fs::create_directories(caminho);
    for (int i = 0; i < 1024; ++i) imagem.push_back(static_cast<std::uint8_t>(i & 0xFF));
    std::ofstream(caminho / "20001.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(imagem.data()),
               static_cast<std::streamsize>(imagem.size()));
  }
  ~PastaDoKit() {
    std::error_code ec;
    fs::remove_all(caminho, ec);
  }
  fs::path caminho;
  std::vector<std::uint8_t> imagem;
};

bool SoTexto(const std::string& texto) {
  for (const char c : texto)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  static const PastaDoKit pasta;
  const ConferenciaKit c =
      InterpretaKit(pasta.caminho, std::span<const std::uint8_t>(dados, tamanho), "chave");
  if (!c.kit) {
    EXIGE(!c.motivo.empty());
    EXIGE(SoTexto(c.motivo));
    return 0;
  }
  EXIGE(c.motivo.empty());
  const Kit& kit = *c.kit;
  EXIGE(kit.pasta == pasta.caminho && kit.chave == "chave" && kit.sequencia >= 1);
  EXIGE(!kit.imagens.empty());
  std::set<std::int32_t> codigos;
  for (const ImagemDoKit& i : kit.imagens) {
    EXIGE(ModeloPorCodigo(i.codigo) != nullptr);
    EXIGE(codigos.insert(i.codigo).second);
    EXIGE(i.versao.size() == 8 && i.data.size() == 10);
    // Only the folder's one file can be listed: exactly its bytes.
    EXIGE(i.arquivo == pasta.caminho / "20001.bin");
    EXIGE(i.imagem && i.imagem->Dados == pasta.imagem);
    EXIGE(i.sha256 == Sha256Hex(pasta.imagem));
  }
  // A kit agrees with itself; two of one sequence disagree exactly when their images differ.
  EXIGE(KitsEmConflito({kit, kit}).empty());
  Kit outro = kit;
  outro.imagens.front().versao = "99.99.99";
  EXIGE(KitsEmConflito({kit, outro}).size() ==
        (kit.imagens.front().versao == "99.99.99" ? 0u : 2u));
  return 0;
}
