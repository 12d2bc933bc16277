// The history's file on Windows: %LOCALAPPDATA%\ZQ417\historico.jsonl, the user's own. Windows
// gives no append that another process cannot split, so every line is written under a lock on the
// whole file (LockFileEx), which also makes closing a cut last line, appending after it and taking
// back a line cut short one step.
#include <windows.h>

#include "Historico.h"
#include "common/Arquivos.h"
#include "common/Caminhos.h"
#include "common/TextoWin32.h"

namespace zq417 {

std::filesystem::path ArquivoHistorico() {
  if (auto local = CaminhoDoAmbiente("LOCALAPPDATA")) return *local / "ZQ417" / "historico.jsonl";
  return {};
}

std::string_view VariaveisDoHistorico() {
  return "LOCALAPPDATA";
}

std::string NomeDoComputador() {
  wchar_t nome[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD tamanho = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(nome, &tamanho)) return "";
  return Estreito(std::wstring_view(nome, tamanho));
}

std::string NomeDoUsuario() {
  wchar_t nome[257] = {};  // UNLEN + 1
  DWORD tamanho = 257;
  if (!::GetUserNameW(nome, &tamanho) || tamanho == 0) return "";
  return Estreito(std::wstring_view(nome, tamanho - 1));  // the count holds the final zero
}

namespace {

bool Falha(std::string* erro, const std::string& oQue, DWORD codigo = ::GetLastError()) {
  if (erro) *erro = oQue + ": " + TextoDoErro(codigo);
  return false;
}

// Holds the lock on the whole file until it goes.
struct Trava {
  HANDLE h;
  ~Trava() {
    OVERLAPPED inicio{};
    ::UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &inicio);
  }
};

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
  // Opened, then asked what it is: only a file on a disk takes the line.
  const ArquivoAberto aberto = ArquivoAberto::Abre(arquivo, ModoArquivo::Acrescimo, 0);
  if (!aberto.Aberto()) {
    if (erro) *erro = "não foi possível abrir " + nome + ": " + aberto.Motivo();
    return false;
  }
  const HANDLE h = reinterpret_cast<HANDLE>(aberto.Nativo());
  OVERLAPPED inicio{};
  if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &inicio))
    return Falha(erro, "não foi possível travar " + nome);
  const Trava trava{h};

  LARGE_INTEGER antes{};
  if (!::GetFileSizeEx(h, &antes)) return Falha(erro, "não foi possível ler " + nome);
  std::string texto;
  if (antes.QuadPart > 0) {
    OVERLAPPED ultimo{};
    const ULONGLONG posicao = static_cast<ULONGLONG>(antes.QuadPart - 1);
    ultimo.Offset = static_cast<DWORD>(posicao);
    ultimo.OffsetHigh = static_cast<DWORD>(posicao >> 32);
    char c = '\n';
    DWORD lido = 0;
    if (::ReadFile(h, &c, 1, &lido, &ultimo) && lido == 1 && c != '\n') texto.push_back('\n');
  }
  texto.append(linha);
  // At the end of the file, which the lock keeps where it is.
  ::SetFilePointerEx(h, antes, nullptr, FILE_BEGIN);
  DWORD escrito = 0;
  const bool gravou =
      ::WriteFile(h, texto.data(), static_cast<DWORD>(texto.size()), &escrito, nullptr);
  if (gravou && escrito == texto.size()) return true;
  // A full disk: what went is taken back, still under the lock, so no other writer ever sees part
  // of a line.
  const DWORD codigo = gravou ? ERROR_DISK_FULL : ::GetLastError();
  const bool desfeito =
      escrito == 0 || (::SetFilePointerEx(h, antes, nullptr, FILE_BEGIN) && ::SetEndOfFile(h));
  return Falha(
      erro,
      "não foi possível gravar em " + nome + (desfeito ? "" : " (parte da linha ficou no arquivo)"),
      codigo);
}

}  // namespace zq417
