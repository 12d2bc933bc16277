// Where the running executable lives, and paths from the environment, on Windows: read as wide
// characters, so a folder named with accents stays whole.
#include <windows.h>

#include <cstdlib>
#include <filesystem>

#include "Caminhos.h"
#include "TextoWin32.h"

namespace zq417 {

std::string TextoDoCaminho(const std::filesystem::path& caminho) {
  // The library's own conversion throws on a lone surrogate, which a Windows name may hold.
  return Estreito(caminho.native());
}

std::filesystem::path PastaDoPrograma() {
  std::wstring caminho(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        ::GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
    if (n == 0) return std::filesystem::current_path();
    if (n < caminho.size()) {
      caminho.resize(n);
      break;
    }
    caminho.resize(caminho.size() * 2);  // a path longer than MAX_PATH
  }
  return std::filesystem::path(caminho).parent_path();
}

std::optional<std::filesystem::path> CaminhoDoAmbiente(const char* variavel) {
  const wchar_t* valor = ::_wgetenv(Largo(variavel).c_str());
  if (valor == nullptr || *valor == L'\0') return std::nullopt;
  return std::filesystem::path(valor);
}

}  // namespace zq417
