// Opening a file from outside on POSIX: open(2) with O_NONBLOCK and O_NOCTTY, so that a FIFO with
// no writer or a terminal neither blocks nor becomes the program's terminal, then fstat(2) on the
// descriptor opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Arquivos.h"

namespace zq417 {

ArquivoAberto ArquivoAberto::Abre(const std::filesystem::path& caminho, ModoArquivo modo,
                                  std::uintmax_t maximo) {
  ArquivoAberto a;
  const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                    (modo == ModoArquivo::Acrescimo ? O_RDWR | O_APPEND | O_CREAT : O_RDONLY);
  // Created for this user alone: the history names the fleet's printers.
  const int fd = ::open(caminho.c_str(), flags, 0600);
  if (fd < 0) {
    const int erro = errno;
    if (erro == ENOENT || erro == ENOTDIR)
      a.Falha(ProblemaArquivo::Ausente, TextoDoProblema(ProblemaArquivo::Ausente, 0, maximo));
    else if (erro == EISDIR)
      a.Falha(ProblemaArquivo::Pasta, TextoDoProblema(ProblemaArquivo::Pasta, 0, maximo));
    else
      a.Falha(ProblemaArquivo::Ilegivel,
              "não pôde ser aberto (" + std::string(std::strerror(erro)) + ")");
    return a;
  }
  a.nativo_ = fd;
  a.problema_ = ProblemaArquivo::Nenhum;
  a.motivo_.clear();
  struct stat estado {};
  if (::fstat(fd, &estado) != 0) {
    a.Falha(ProblemaArquivo::Ilegivel,
            "não pôde ser lido (" + std::string(std::strerror(errno)) + ")");
    return a;
  }
  if (S_ISDIR(estado.st_mode)) {
    a.Falha(ProblemaArquivo::Pasta, TextoDoProblema(ProblemaArquivo::Pasta, 0, maximo));
    return a;
  }
  if (!S_ISREG(estado.st_mode)) {
    a.Falha(ProblemaArquivo::NaoComum, TextoDoProblema(ProblemaArquivo::NaoComum, 0, maximo));
    return a;
  }
  a.tamanho_ = static_cast<std::uintmax_t>(estado.st_size);
  if (modo == ModoArquivo::Leitura && a.tamanho_ > maximo) {
    a.Falha(ProblemaArquivo::Grande, TextoDoProblema(ProblemaArquivo::Grande, a.tamanho_, maximo));
    return a;
  }
  // A regular file never blocks; the flag is dropped all the same, so reads and writes behave as
  // they do on any file.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return a;
}

std::optional<std::size_t> ArquivoAberto::Le(std::span<std::uint8_t> destino) {
  if (!Aberto()) return std::nullopt;
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(nativo_), destino.data(), destino.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    motivo_ = "não pôde ser lido (" + std::string(std::strerror(errno)) + ")";
    return std::nullopt;
  }
}

void ArquivoAberto::Fecha() {
  if (nativo_ >= 0) ::close(static_cast<int>(nativo_));
  nativo_ = -1;
}

}  // namespace zq417
