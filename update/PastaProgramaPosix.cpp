// Where the running executable lives, on Linux.
#include <filesystem>

#include "Imagens.h"

namespace zq417 {

std::filesystem::path PastaDoPrograma() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

}  // namespace zq417
