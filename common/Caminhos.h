// Paths as the program keeps them: std::filesystem::path inside, UTF-8 text at the edges
// (arguments, messages, logs), so a folder such as "C:\Usuários\técnico\Atualização" works on
// every platform.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Citacao.h"

namespace zq417 {

inline std::filesystem::path CaminhoDeTexto(std::string_view utf8) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// The path as UTF-8 text. On POSIX a path is bytes and passes as it is, UTF-8 or not; on Windows
// what UTF-16 cannot carry over (a lone surrogate in a name) becomes U+FFFD. Never throws.
std::string TextoDoCaminho(const std::filesystem::path& caminho);

// A path as a message shows it: escaped as a quotation is (common/Citacao.h), so a name that holds
// a control character or bytes that are not UTF-8 never reaches the terminal raw; long enough for
// any folder a technician uses.
inline constexpr std::size_t TamanhoCitacaoCaminho = 1024;
inline std::string CaminhoCitado(const std::filesystem::path& caminho) {
  return Citacao(TextoDoCaminho(caminho), TamanhoCitacaoCaminho);
}

// The folder that holds the running executable.
std::filesystem::path PastaDoPrograma();
// The path an environment variable names; nothing when it is unset or empty.
std::optional<std::filesystem::path> CaminhoDoAmbiente(const char* variavel);

}  // namespace zq417
