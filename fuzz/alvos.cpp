// The targets file: cli::InterpretaAlvos over any text. Every line that is not blank and does not
// start with '#' (after its leading blanks) gives one target, in order: the line without its
// leading and trailing spaces, tabs and carriage returns. The lines are cut here on their own,
// without the stream the parser reads them with.
#include <string>
#include <string_view>
#include <vector>

#include "cli/Alvo.h"
#include "fuzz/apoio/DadosFuzz.h"

namespace {

bool Branco(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::vector<std::string> AlvosEsperados(std::string_view texto) {
  std::vector<std::string> alvos;
  while (!texto.empty()) {
    const auto fimLinha = texto.find('\n');
    std::string_view linha = texto.substr(0, fimLinha);
    texto = fimLinha == std::string_view::npos ? std::string_view() : texto.substr(fimLinha + 1);
    while (!linha.empty() && Branco(linha.front())) linha.remove_prefix(1);
    while (!linha.empty() && Branco(linha.back())) linha.remove_suffix(1);
    if (!linha.empty() && linha.front() != '#') alvos.emplace_back(linha);
  }
  return alvos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
  const std::vector<std::string> alvos = zq417::cli::InterpretaAlvos(texto);
  for (const std::string& alvo : alvos) {
    EXIGE(!alvo.empty() && alvo.front() != '#');
    EXIGE(!Branco(alvo.front()) && !Branco(alvo.back()));
    EXIGE(alvo.find('\n') == std::string::npos);
    EXIGE(texto.find(alvo) != std::string_view::npos);
  }
  EXIGE(alvos == AlvosEsperados(texto));
  return 0;
}
