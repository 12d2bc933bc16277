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
#include "common/Arquivos.h"
#include "common/Caminhos.h"

namespace zq417 {

std::filesystem::path ArquivoHistorico() {
  // A relative XDG_STATE_HOME is ignored, as freedesktop.org's rules for these folders say.
  if (auto estado = CaminhoDoAmbiente("XDG_STATE_HOME"); estado && estado->is_absolute())
    return *estado / "zq417" / "historico.jsonl";
  if (auto casa = CaminhoDoAmbiente("HOME"); casa && casa->is_absolute())
    return *casa / ".local" / "state" / "zq417" / "historico.jsonl";
  return {};
}

std::string_view VariaveisDoHistorico() {
  return "HOME ou XDG_STATE_HOME, com um caminho absoluto";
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

bool Falha(std::string* erro, const std::string& oQue, int codigo = errno) {
  if (erro) *erro = oQue + ": " + std::strerror(codigo);
  return false;
}

}  // namespace

bool AcrescentaLinha(const std::filesystem::path& arquivo, std::string_view linha,
                     std::string* erro) {
  std::error_code ec;
  std::filesystem::create_directories(arquivo.parent_path(), ec);
  if (ec) {
    if (erro)
      *erro = "não foi possível criar a pasta " + CaminhoCitado(arquivo.parent_path()) + ": " +
              ec.message();
    return false;
  }
  const std::string nome = CaminhoCitado(arquivo);
  // Opened without blocking and checked on its descriptor: a FIFO or a device in the history's
  // place would swallow the line, or hold the update up.
  const ArquivoAberto aberto = ArquivoAberto::Abre(arquivo, ModoArquivo::Acrescimo, 0);
  if (!aberto.Aberto()) {
    if (erro) *erro = "não foi possível abrir " + nome + ": " + aberto.Motivo();
    return false;
  }
  const int fd = static_cast<int>(aberto.Nativo());
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return Falha(erro, "não foi possível travar " + nome);

  struct stat estado {};
  if (::fstat(fd, &estado) != 0) return Falha(erro, "não foi possível ler " + nome);
  // The fleet's addresses are this user's business; a file an earlier version made readable to
  // all is made this user's alone.
  // (Not being able to is no reason to lose the line.)
  if ((estado.st_mode & 077) != 0 && estado.st_uid == ::geteuid()) {
    [[maybe_unused]] const int r = ::fchmod(fd, 0600);
  }
  const off_t antes = estado.st_size;
  std::string texto;
  if (antes > 0) {
    char ultimo = '\n';
    if (::pread(fd, &ultimo, 1, antes - 1) == 1 && ultimo != '\n') texto.push_back('\n');
  }
  texto.append(linha);
  // One write: appended whole. Only a full disk makes it short; what went is then taken back,
  // still under the lock, so no other writer ever sees part of a line.
  for (std::size_t feito = 0; feito < texto.size();) {
    const ssize_t n = ::write(fd, texto.data() + feito, texto.size() - feito);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int codigo = n < 0 ? errno : ENOSPC;
      const bool desfeito = feito == 0 || ::ftruncate(fd, antes) == 0;
      return Falha(erro,
                   "não foi possível gravar em " + nome +
                       (desfeito ? "" : " (parte da linha ficou no arquivo)"),
                   codigo);
    }
    feito += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace zq417
