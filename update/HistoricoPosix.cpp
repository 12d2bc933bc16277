// The history's file on Linux: $XDG_STATE_HOME/zq417/historico.jsonl, by default
// ~/.local/state/zq417/historico.jsonl. A line is appended under flock, so that whoever closes a
// cut last line and whoever appends after it never race; the line itself goes in one write to a
// file opened for appending.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Historico.h"
#include "common/Caminhos.h"

namespace zq417 {

std::filesystem::path ArquivoHistorico() {
  // A relative XDG_STATE_HOME is ignored, as freedesktop.org's rules for these folders say.
  if (auto estado = CaminhoDoAmbiente("XDG_STATE_HOME"); estado && estado->is_absolute())
    return *estado / "zq417" / "historico.jsonl";
  if (auto casa = CaminhoDoAmbiente("HOME"))
    return *casa / ".local" / "state" / "zq417" / "historico.jsonl";
  return {};
}

std::string NomeDoComputador() {
  char nome[HOST_NAME_MAX + 1] = {};
  if (::gethostname(nome, sizeof nome - 1) != 0) return "";
  return nome;
}

std::string NomeDoUsuario() {
  passwd registro{};
  passwd* achado = nullptr;
  char area[4096];
  if (::getpwuid_r(::geteuid(), &registro, area, sizeof area, &achado) == 0 && achado != nullptr)
    return achado->pw_name;
  const char* usuario = std::getenv("USER");
  return usuario != nullptr ? usuario : "";
}

namespace {

bool Falha(std::string* erro, const std::string& oQue) {
  if (erro) *erro = oQue + ": " + std::strerror(errno);
  return false;
}

// Closes the descriptor, and with it the lock, on every way out.
struct Descritor {
  int fd;
  ~Descritor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool AcrescentaLinha(const std::filesystem::path& arquivo, std::string_view linha,
                     std::string* erro) {
  std::error_code ec;
  std::filesystem::create_directories(arquivo.parent_path(), ec);
  if (ec) {
    if (erro)
      *erro = "não foi possível criar a pasta " + TextoDoCaminho(arquivo.parent_path()) + ": " +
              ec.message();
    return false;
  }
  const Descritor d{::open(arquivo.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644)};
  if (d.fd < 0) return Falha(erro, "não foi possível abrir " + TextoDoCaminho(arquivo));
  while (::flock(d.fd, LOCK_EX) != 0)
    if (errno != EINTR) return Falha(erro, "não foi possível travar " + TextoDoCaminho(arquivo));

  std::string texto;
  struct stat estado {};
  if (::fstat(d.fd, &estado) == 0 && estado.st_size > 0) {
    char ultimo = '\n';
    if (::pread(d.fd, &ultimo, 1, estado.st_size - 1) == 1 && ultimo != '\n') texto.push_back('\n');
  }
  texto.append(linha);
  // One write: appended whole. Only a full disk makes it short, and then the rest follows, still
  // under the lock.
  for (std::size_t feito = 0; feito < texto.size();) {
    const ssize_t n = ::write(d.fd, texto.data() + feito, texto.size() - feito);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Falha(erro, "não foi possível gravar em " + TextoDoCaminho(arquivo));
    feito += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace zq417
