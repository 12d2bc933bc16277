// The history's file on Windows: %LOCALAPPDATA%\ZQ417\historico.jsonl, the user's own. Windows
// gives no append that another process cannot split, so every line is written under a lock on the
// whole file (LockFileEx), which also makes closing a cut last line and appending after it one
// step.
#include <windows.h>

#include "Historico.h"
#include "common/Caminhos.h"
#include "common/TextoWin32.h"

namespace zq417 {

std::filesystem::path ArquivoHistorico() {
  if (auto local = CaminhoDoAmbiente("LOCALAPPDATA")) return *local / "ZQ417" / "historico.jsonl";
  return {};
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

bool Falha(std::string* erro, const std::string& oQue) {
  if (erro) *erro = oQue + ": " + TextoDoErro(::GetLastError());
  return false;
}

// Closes the handle, and with it the lock, on every way out.
struct Arquivo {
  HANDLE h;
  ~Arquivo() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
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
  const std::string nome = TextoDoCaminho(arquivo);
  const Arquivo a{::CreateFileW(arquivo.wstring().c_str(), GENERIC_READ | FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (a.h == INVALID_HANDLE_VALUE) return Falha(erro, "não foi possível abrir " + nome);
  OVERLAPPED inicio{};
  if (!::LockFileEx(a.h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &inicio))
    return Falha(erro, "não foi possível travar " + nome);

  std::string texto;
  LARGE_INTEGER tamanho{};
  if (::GetFileSizeEx(a.h, &tamanho) && tamanho.QuadPart > 0) {
    OVERLAPPED ultimo{};
    const ULONGLONG posicao = static_cast<ULONGLONG>(tamanho.QuadPart - 1);
    ultimo.Offset = static_cast<DWORD>(posicao);
    ultimo.OffsetHigh = static_cast<DWORD>(posicao >> 32);
    char c = '\n';
    DWORD lido = 0;
    if (::ReadFile(a.h, &c, 1, &lido, &ultimo) && lido == 1 && c != '\n') texto.push_back('\n');
  }
  texto.append(linha);
  // At the end of the file, whatever the handle's position: a handle opened for appending and not
  // for writing writes nowhere else.
  LARGE_INTEGER zero{};
  ::SetFilePointerEx(a.h, zero, nullptr, FILE_END);
  DWORD escrito = 0;
  const bool gravou =
      ::WriteFile(a.h, texto.data(), static_cast<DWORD>(texto.size()), &escrito, nullptr) &&
      escrito == texto.size();
  OVERLAPPED desfaz{};
  ::UnlockFileEx(a.h, 0, MAXDWORD, MAXDWORD, &desfaz);
  if (!gravou) return Falha(erro, "não foi possível gravar em " + nome);
  return true;
}

}  // namespace zq417
