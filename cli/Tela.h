// What fits on the person's terminal: its width, and text cut or wrapped to it. Counted in
// characters, not bytes: every text here is UTF-8.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace zq417::cli {

// No width to keep to: a line is as long as what it says.
inline constexpr std::size_t SemLimite = 1 << 20;
// The width lines written to `saida` must keep to: the terminal's; SemLimite where it is no
// terminal (a pipe, a file: a program or a log reads it, and a line cut or broken there is lost or
// harder to find).
std::size_t LarguraDe(std::FILE* saida);

// How many characters `texto` shows.
std::size_t Caracteres(std::string_view texto);
// `texto` cut to `largura` characters, "…" where it was cut.
std::string Corta(std::string_view texto, std::size_t largura);
// `texto` wrapped at blanks into lines of at most `largura` characters, each after the first
// starting with `recuo` (the first with `primeiro`); a word longer than a line is cut.
std::vector<std::string> Quebra(std::string_view texto, std::size_t largura,
                                std::string_view primeiro = "", std::string_view recuo = "");
// Those lines, each ended by a line feed.
std::string Quebrado(std::string_view texto, std::size_t largura, std::string_view primeiro = "",
                     std::string_view recuo = "");

}  // namespace zq417::cli
