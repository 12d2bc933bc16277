/*
 * Measures UTF-8 text and fits it to the width of an output. Lengths come from Caracteres, which
 * counts the bytes that begin a character, and cuts fall where Posicao finds such a byte, so an
 * accented letter is not split. Quebrado joins the lines of Quebra, which shortens overlong words
 * with Corta.
 */
#include "Tela.h"

#include <algorithm>

#include "common/Sistema.h"

namespace zq417::cli {

namespace {

bool Continuacao(char c) {
  // In UTF-8 the bytes after a character's first have the form 10xxxxxx: "é" is C3 A9, and only C3
  // counts.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Where the `n`-th character of `texto` begins (its size when it has fewer).
std::size_t Posicao(std::string_view texto, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t contados = 0; i < texto.size(); ++i) {
    if (Continuacao(texto[i])) continue;
    if (contados++ == n) return i;
  }
  return texto.size();
}

}  // namespace

std::size_t LarguraDe(std::FILE* saida) {
  const int largura = LarguraDoTerminal(saida);
  // Narrower than this, nothing reads well whatever is done.
  return largura > 0 ? static_cast<std::size_t>(std::max(largura, 20)) : SemLimite;
}

std::size_t Caracteres(std::string_view texto) {
  return static_cast<std::size_t>(
      std::count_if(texto.begin(), texto.end(), [](char c) { return !Continuacao(c); }));
}

std::string Corta(std::string_view texto, std::size_t largura) {
  if (Caracteres(texto) <= largura) return std::string(texto);
  // One place is kept for the "…", so "atualizada" cut to 5 gives "atua…"; a width of zero has no
  // room even for that.
  if (largura == 0) return {};
  return std::string(texto.substr(0, Posicao(texto, largura - 1))) + "…";
}

std::vector<std::string> Quebra(std::string_view texto, std::size_t largura,
                                std::string_view primeiro, std::string_view recuo) {
  std::vector<std::string> linhas;
  std::string linha(primeiro);
  std::size_t ocupados = Caracteres(primeiro);
  bool vazia = true;  // no word on the line yet
  std::size_t i = 0;
  while (i < texto.size()) {
    if (texto[i] == ' ') {
      ++i;
      continue;
    }
    const std::size_t fim = std::min(texto.find(' ', i), texto.size());
    std::string_view palavra = texto.substr(i, fim - i);
    i = fim;
    const std::size_t tamanho = Caracteres(palavra);
    // The 1 is the blank before the word. A line without words is not ended, so an overlong word
    // leaves no empty line behind.
    if (!vazia && ocupados + 1 + tamanho > largura) {
      linhas.push_back(linha);
      linha = std::string(recuo);
      ocupados = Caracteres(recuo);
      vazia = true;
    }
    if (!vazia) {
      linha += ' ';
      ++ocupados;
    }
    // At least 1, so that a prefix as wide as the line is still followed by something of the word.
    const std::size_t cabe = largura > ocupados ? largura - ocupados : 1;
    const std::string parte = Corta(palavra, cabe);
    linha += parte;
    ocupados += Caracteres(parte);
    vazia = false;
  }
  // Empty or blank text still gives one line, holding just `primeiro`.
  if (!vazia || linhas.empty()) linhas.push_back(linha);
  return linhas;
}

std::string Quebrado(std::string_view texto, std::size_t largura, std::string_view primeiro,
                     std::string_view recuo) {
  std::string saida;
  for (const std::string& linha : Quebra(texto, largura, primeiro, recuo)) saida += linha + "\n";
  return saida;
}

}  // namespace zq417::cli
