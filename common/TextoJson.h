// How deep a JSON text nests, read without parsing it. The parser keeps its own stack, but writing
// a value back out, copying or comparing it recurse once per level: a line of a file from outside
// nested a hundred thousand arrays deep would overflow the stack there. A text is measured first,
// and one deeper than its format ever is goes no further.
#pragma once

#include <cstddef>
#include <string_view>

namespace zq417 {

// The deepest nesting of arrays and objects in `texto`, outside strings; what is not JSON is
// measured all the same (the parser refuses it afterwards).
inline std::size_t ProfundidadeJson(std::string_view texto) {
  std::size_t profundidade = 0, maior = 0;
  bool emTexto = false, escape = false;
  for (const char c : texto) {
    if (emTexto) {
      if (escape)
        escape = false;
      else if (c == '\\')
        escape = true;
      else if (c == '"')
        emTexto = false;
      continue;
    }
    if (c == '"') {
      emTexto = true;
    } else if (c == '[' || c == '{') {
      if (++profundidade > maior) maior = profundidade;
    } else if ((c == ']' || c == '}') && profundidade > 0) {
      --profundidade;
    }
  }
  return maior;
}

}  // namespace zq417
