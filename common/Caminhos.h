// Paths as the program keeps them: std::filesystem::path inside, UTF-8 text at the edges
// (arguments, messages, logs), so a folder such as "C:\Usuários\técnico\Atualização" works on
// every platform.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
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

// The folder that holds the running executable.
std::filesystem::path PastaDoPrograma();
// The path an environment variable names; nothing when it is unset or empty.
std::optional<std::filesystem::path> CaminhoDoAmbiente(const char* variavel);

// What looking at a file before reading it whole found. Asked before it is opened, so that a FIFO,
// a device or a folder is refused at once instead of blocking or being read for ever.
enum class ProblemaArquivo { Nenhum, Ausente, Pasta, NaoComum, Grande, Ilegivel };
struct ExameArquivo {
  ProblemaArquivo problema = ProblemaArquivo::Nenhum;
  std::uintmax_t tamanho = 0;  // bytes, for a regular file
  std::string texto;           // the problem in the user's words; empty for none
};

// A regular file of at most `maximo` bytes is fine.
inline ExameArquivo ExaminaArquivo(const std::filesystem::path& caminho, std::uintmax_t maximo) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status estado = fs::status(caminho, ec);
  if (ec || !fs::exists(estado)) return {ProblemaArquivo::Ausente, 0, "não encontrado"};
  if (fs::is_directory(estado)) return {ProblemaArquivo::Pasta, 0, "é uma pasta, não um arquivo"};
  if (!fs::is_regular_file(estado))
    return {ProblemaArquivo::NaoComum, 0,
            "não é um arquivo comum (é um dispositivo, um FIFO ou um soquete)"};
  const std::uintmax_t tamanho = fs::file_size(caminho, ec);
  if (ec) return {ProblemaArquivo::Ilegivel, 0, "não pôde ser lido (" + ec.message() + ")"};
  if (tamanho > maximo)
    return {ProblemaArquivo::Grande, tamanho,
            "tem " + std::to_string(tamanho) + " bytes; o máximo é " + std::to_string(maximo)};
  return {ProblemaArquivo::Nenhum, tamanho, ""};
}

}  // namespace zq417
