// Where the running executable lives, and paths from the environment, on Linux.
#include <cstdlib>
#include <filesystem>

#include "Imagens.h"

namespace zq417 {

// The link /proc/self/exe names the running executable whatever directory it was started from. If
// it cannot be read the current directory stands in, and if that fails too the path is empty.
std::filesystem::path PastaDoPrograma() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

std::optional<std::filesystem::path> CaminhoDoAmbiente(const char* variavel) {
  const char* valor = std::getenv(variavel);
  // Set but empty counts as unset; joining onto an empty path would give one relative to the
  // current directory.
  if (valor == nullptr || *valor == '\0') return std::nullopt;
  return std::filesystem::path(valor);
}

std::vector<std::filesystem::path> PastasFirmwareDoSistema() {
  std::vector<std::filesystem::path> pastas;
  if (auto dados = CaminhoDoAmbiente("XDG_DATA_HOME"))
    pastas.push_back(*dados / "zq417" / "firmware");
  else if (auto casa = CaminhoDoAmbiente("HOME"))
    pastas.push_back(*casa / ".local" / "share" / "zq417" / "firmware");
  pastas.emplace_back("/usr/share/zq417/firmware");
  return pastas;
}

}  // namespace zq417
