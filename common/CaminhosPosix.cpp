// Where the running executable lives, and paths from the environment, on Linux.
#include <cstdlib>
#include <filesystem>

#include "Caminhos.h"

namespace zq417 {

std::string TextoDoCaminho(const std::filesystem::path& caminho) {
  return caminho.native();
}

std::filesystem::path PastaDoPrograma() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

std::optional<std::filesystem::path> CaminhoDoAmbiente(const char* variavel) {
  const char* valor = std::getenv(variavel);
  if (valor == nullptr || *valor == '\0') return std::nullopt;
  return std::filesystem::path(valor);
}

}  // namespace zq417
