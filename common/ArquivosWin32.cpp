// Opening a file from outside on Windows: CreateFileW, which never waits on what it opens (a pipe
// whose instances are busy fails at once), then the handle is asked what it is: only a file on a
// disk (FILE_TYPE_DISK) that is no folder is read. A console, a COM port or a named pipe is not.
#include <windows.h>

#include <algorithm>

#include "Arquivos.h"
#include "TextoWin32.h"

namespace zq417 {

ArquivoAberto ArquivoAberto::Abre(const std::filesystem::path& caminho, ModoArquivo modo,
                                  std::uintmax_t maximo) {
  ArquivoAberto a;
  const bool acrescimo = modo == ModoArquivo::Acrescimo;
  const HANDLE h = ::CreateFileW(
      caminho.wstring().c_str(), acrescimo ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      acrescimo ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD erro = ::GetLastError();
    if (erro == ERROR_FILE_NOT_FOUND || erro == ERROR_PATH_NOT_FOUND)
      a.Falha(ProblemaArquivo::Ausente, TextoDoProblema(ProblemaArquivo::Ausente, 0, maximo));
    else if (const DWORD atributos = ::GetFileAttributesW(caminho.wstring().c_str());
             erro == ERROR_ACCESS_DENIED && atributos != INVALID_FILE_ATTRIBUTES &&
             (atributos & FILE_ATTRIBUTE_DIRECTORY) != 0)
      // A folder is not opened without backup semantics: what failed to open is only named so.
      a.Falha(ProblemaArquivo::Pasta, TextoDoProblema(ProblemaArquivo::Pasta, 0, maximo));
    else
      a.Falha(ProblemaArquivo::Ilegivel, "não pôde ser aberto (" + TextoDoErro(erro) + ")");
    return a;
  }
  a.nativo_ = reinterpret_cast<std::intptr_t>(h);
  a.problema_ = ProblemaArquivo::Nenhum;
  a.motivo_.clear();
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    a.Falha(ProblemaArquivo::NaoComum, TextoDoProblema(ProblemaArquivo::NaoComum, 0, maximo));
    return a;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) {
    a.Falha(ProblemaArquivo::Ilegivel, "não pôde ser lido (" + TextoDoErro(::GetLastError()) + ")");
    return a;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    a.Falha(ProblemaArquivo::Pasta, TextoDoProblema(ProblemaArquivo::Pasta, 0, maximo));
    return a;
  }
  a.tamanho_ = static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  if (!acrescimo && a.tamanho_ > maximo)
    a.Falha(ProblemaArquivo::Grande, TextoDoProblema(ProblemaArquivo::Grande, a.tamanho_, maximo));
  return a;
}

std::optional<std::size_t> ArquivoAberto::Le(std::span<std::uint8_t> destino) {
  if (!Aberto()) return std::nullopt;
  // ReadFile takes a 32-bit count.
  const DWORD pedido = static_cast<DWORD>(std::min<std::size_t>(destino.size(), 1u << 30));
  DWORD lidos = 0;
  if (!::ReadFile(reinterpret_cast<HANDLE>(nativo_), destino.data(), pedido, &lidos, nullptr)) {
    motivo_ = "não pôde ser lido (" + TextoDoErro(::GetLastError()) + ")";
    return std::nullopt;
  }
  return lidos;
}

void ArquivoAberto::Fecha() {
  if (nativo_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(nativo_));
  nativo_ = -1;
}

}  // namespace zq417
