// Files from outside the program (a kit, an image, a targets file, the history), opened before
// anything is judged of them: the handle is opened without blocking, then the handle, never the
// name, is asked what it is. A name looked at and then opened could be another file by then (a
// FIFO swapped in between blocks the open for ever, a link to /dev/zero reads for ever); what was
// opened is what is read. One file per system: ArquivosPosix.cpp, ArquivosWin32.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zq417 {

// What opening a file found.
enum class ProblemaArquivo { Nenhum, Ausente, Pasta, NaoComum, Grande, Ilegivel };

enum class ModoArquivo {
  Leitura,
  // Reading and appending, created (for this user alone) when missing: the history.
  Acrescimo,
};

class ArquivoAberto {
 public:
  ArquivoAberto() = default;
  ArquivoAberto(ArquivoAberto&& outro) noexcept;
  ArquivoAberto& operator=(ArquivoAberto&& outro) noexcept;
  ArquivoAberto(const ArquivoAberto&) = delete;
  ArquivoAberto& operator=(const ArquivoAberto&) = delete;
  ~ArquivoAberto();

  // Opens `caminho` without blocking and checks what was opened: a regular file of at most
  // `maximo` bytes (when reading; an appended file may grow past it). Anything else is closed at
  // once, and Problema and Motivo say why.
  static ArquivoAberto Abre(const std::filesystem::path& caminho, ModoArquivo modo,
                            std::uintmax_t maximo);

  bool Aberto() const { return problema_ == ProblemaArquivo::Nenhum; }
  ProblemaArquivo Problema() const { return problema_; }
  // The problem in the user's words, without the file's name ("não encontrado"); empty for none.
  const std::string& Motivo() const { return motivo_; }
  // Its size in bytes when it was opened (for Grande, the size that was too large).
  std::uintmax_t Tamanho() const { return tamanho_; }

  // Up to `destino.size()` bytes from where the last read ended: how many came, 0 at the end,
  // nothing when the read failed (Motivo says why).
  std::optional<std::size_t> Le(std::span<std::uint8_t> destino);
  // The whole rest of the file, when it is at most `maximo` bytes; one byte more is asked for, so a
  // file that grew since it was opened is told apart. Nothing otherwise, with Motivo saying why.
  std::optional<std::vector<std::uint8_t>> LeTudo(std::uintmax_t maximo);

  // The system's handle (a descriptor on POSIX, a HANDLE on Windows), for the system's own calls
  // on it (locks, appends); valid while this is open.
  std::intptr_t Nativo() const { return nativo_; }

 private:
  void Fecha();
  void Falha(ProblemaArquivo problema, std::string motivo);

  std::intptr_t nativo_ = -1;
  ProblemaArquivo problema_ = ProblemaArquivo::Ausente;
  std::string motivo_ = "não aberto";
  std::uintmax_t tamanho_ = 0;
};

// A regular file of at most `maximo` bytes, read whole; nothing otherwise, and then `motivo` says
// why (without the file's name) and `problema` what kind of problem it was.
std::optional<std::vector<std::uint8_t>> LeArquivo(const std::filesystem::path& caminho,
                                                   std::uintmax_t maximo, std::string& motivo,
                                                   ProblemaArquivo* problema = nullptr);

// The words for a problem, shared by both systems: "não encontrado", "é uma pasta, não um arquivo",
// "não é um arquivo comum (...)", "tem N bytes; o máximo é M".
std::string TextoDoProblema(ProblemaArquivo problema, std::uintmax_t tamanho,
                            std::uintmax_t maximo);

}  // namespace zq417
