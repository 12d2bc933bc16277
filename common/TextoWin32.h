// Text across the Windows API: the program keeps UTF-8 everywhere, the wide-character calls take
// UTF-16.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace zq417 {

std::wstring Largo(std::string_view utf8);
std::string Estreito(std::wstring_view utf16);
// The system's words for an error code, as UTF-8, without the trailing line break.
std::string TextoDoErro(DWORD codigo);

}  // namespace zq417
