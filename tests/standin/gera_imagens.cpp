// zq417-standin [--seed N] PASTA: writes stand-in images (<code>.bin for every catalogue model) for
// tests and the demo. They match the catalogue's figures but are not firmware.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "ImagensSubstitutas.h"
#include "common/Citacao.h"

namespace {

// Reads the whole command line before touching the disk, then hands the folder and the optional
// seed to GravaImagensSubstitutas, so a usage mistake writes no files. The exit status is 2 for
// such a mistake, 1 when the writing throws and 0 otherwise, help included.
constexpr int SaidaUso = 2;

void Ajuda(std::FILE* saida) {
  std::string nomes;
  for (const auto& modelo : zq417::CatalogoFirmware)
    nomes += (nomes.empty() ? "" : ", ") + std::to_string(modelo.Codigo) + ".bin";
  std::fprintf(
      saida,
      "uso: zq417-standin [--seed N] PASTA\n"
      "Grava em PASTA imagens substitutas (%s) com o tamanho e a soma do catálogo,\n"
      "para testes e demonstrações. Não são firmware: nunca as ponha numa pasta de\n"
      "firmware que vá ser distribuída.\n"
      "  --seed N  outras imagens, com as mesmas figuras: uma para cada N (0 a 4294967295)\n"
      "  --help    mostra esta ajuda\n",
      nomes.c_str());
}

int ErroDeUso(const std::string& mensagem) {
  std::fprintf(stderr, "zq417-standin: %s\n", mensagem.c_str());
  Ajuda(stderr);
  return SaidaUso;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::uint32_t> semente;
  std::optional<std::string> pasta;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Ajuda(stdout);
      return 0;
    }
    if (arg == "--seed") {
      if (i + 1 == argc) return ErroDeUso("--seed precisa de um número");
      // Stepping i here consumes the value, so the loop does not take it for the folder.
      const std::string_view valor = argv[++i];
      std::uint32_t n = 0;
      const auto [fim, erro] = std::from_chars(valor.data(), valor.data() + valor.size(), n);
      // Both checks are needed: 4294967296 sets an error, while 12x converts to 12 without one and
      // only the end pointer shows the leftover.
      if (erro != std::errc() || fim != valor.data() + valor.size())
        return ErroDeUso("--seed precisa de um número de 0 a 4294967295");
      // A seed of 0 still counts as given and makes other images than no seed does.
      semente = n;
    } else if (arg.starts_with("-")) {
      return ErroDeUso("opção desconhecida: " + zq417::Citacao(arg));
    } else if (pasta) {
      return ErroDeUso("uma pasta só");
    } else {
      pasta = std::string(arg);
    }
  }
  if (!pasta) return ErroDeUso("falta a pasta");
  try {
    // Models are written one after another, so a failure can leave the earlier files in the
    // folder.
    zq417::teste::GravaImagensSubstitutas(*pasta, semente);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
