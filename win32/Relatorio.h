// The window's own report, for the tests that drive it under Wine: with ZQ417_RELATORIO=1 in the
// environment, what the window shows, where its controls are on the screen and which buttons a
// message box offers, one line each on standard output. Silent otherwise.
#pragma once

#include <string>
#include <string_view>

namespace zq417::win32 {

class Relatorio {
 public:
  Relatorio();  // active when the environment asks for it
  bool Ativo() const { return ativo_; }
  // One line; its \r and \n written as the two characters \r and \n.
  void Linha(std::string_view texto) const;

 private:
  bool ativo_;
};

}  // namespace zq417::win32
