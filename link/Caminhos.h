// Paths as the program keeps them: std::filesystem::path inside, UTF-8 text at the edges
// (arguments, messages, logs), so a folder such as "C:\Usuários\técnico\Atualização" works on
// every platform.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zq417 {

inline std::filesystem::path CaminhoDeTexto(std::string_view utf8) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

inline std::string TextoDoCaminho(const std::filesystem::path& caminho) {
  const std::u8string u8 = caminho.u8string();
  return std::string(u8.begin(), u8.end());
}

}  // namespace zq417
