// With -municode the runtime calls wmain: the arguments arrive whole, "ação" included, instead of
// through the console's code page.
#include <string>
#include <vector>

#include "PontoDeEntrada.h"
#include "Sistema.h"
#include "TextoWin32.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> argumentos;
  for (int i = 0; i < argc; ++i) argumentos.push_back(zq417::Estreito(argv[i]));
  std::vector<char*> ponteiros;
  for (std::string& a : argumentos) ponteiros.push_back(a.data());
  ponteiros.push_back(nullptr);
  zq417::PreparaConsole();
  return Principal(argc, ponteiros.data());
}
