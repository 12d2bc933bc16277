/*
 * Converts text between UTF-8 and UTF-16 and words Windows error codes as UTF-8 messages. Both
 * conversions call the system twice, first for the length and then to fill a string of that size.
 * Empty input returns early, because the system calls reject a length of zero.
 */
#include "TextoWin32.h"

namespace zq417 {

std::wstring Largo(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring largo(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), largo.data(), n);
  return largo;
}

std::string Estreito(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string estreito(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), estreito.data(),
                        n, nullptr, nullptr);
  return estreito;
}

std::string TextoDoErro(DWORD codigo) {
  wchar_t* texto = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in texto, hence the cast of
  // its address; LocalFree releases it after the copy.
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
  std::wstring mensagem = n > 0 ? std::wstring(texto, n) : std::wstring();
  if (texto != nullptr) ::LocalFree(texto);
  // System messages end in a full stop and a line break; trimming them lets the code follow, as in
  // "Access is denied (5)".
  while (!mensagem.empty() && (mensagem.back() == L'\n' || mensagem.back() == L'\r' ||
                               mensagem.back() == L' ' || mensagem.back() == L'.'))
    mensagem.pop_back();
  std::string resultado = Estreito(mensagem);
  if (resultado.empty()) resultado = "erro do sistema";
  return resultado + " (" + std::to_string(codigo) + ")";
}

}  // namespace zq417
