// The targets file: cli::InterpretaAlvos over any text, then the run's targets gathered from it.
// Every line that is not blank and does not start with '#' (after its leading blanks; a
// byte-order mark opening the text is no part of the first line) gives one target, in order, with
// its line's number: the line without its leading and trailing spaces, tabs and carriage returns.
// The lines are cut here on their own. Gathered, each target becomes one printer or one error that
// names its line, and no printer comes twice.
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Alvo.h"
#include "fuzz/apoio/DadosFuzz.h"

namespace {

bool Branco(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// The same reading done another way, with the standard library's line splitting and trimming, so
// that a slip in the program's own loop shows as a difference.
std::vector<zq417::cli::LinhaDeAlvo> AlvosEsperados(std::string_view texto) {
  std::string resto(texto);
  if (resto.rfind("\xEF\xBB\xBF", 0) == 0) resto.erase(0, 3);
  std::istringstream linhas(resto);
  std::vector<zq417::cli::LinhaDeAlvo> alvos;
  std::size_t numero = 0;
  for (std::string linha; std::getline(linhas, linha);) {
    ++numero;
    const auto inicio = linha.find_first_not_of(" \t\r");
    if (inicio == std::string::npos) continue;
    const auto fim = linha.find_last_not_of(" \t\r");
    linha = linha.substr(inicio, fim - inicio + 1);
    if (linha.front() != '#') alvos.push_back({numero, linha});
  }
  return alvos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
  const auto alvos = zq417::cli::InterpretaAlvos(texto);
  std::size_t anterior = 0;
  for (const auto& alvo : alvos) {
    EXIGE(!alvo.texto.empty() && alvo.texto.front() != '#');
    EXIGE(!Branco(alvo.texto.front()) && !Branco(alvo.texto.back()));
    EXIGE(alvo.texto.find('\n') == std::string::npos);
    EXIGE(texto.find(alvo.texto) != std::string_view::npos);
    EXIGE(alvo.numero > anterior);
    anterior = alvo.numero;
  }
  EXIGE(alvos == AlvosEsperados(texto));

  const auto reunidos = zq417::cli::ReuneAlvosDoTexto({}, "alvos.txt", texto);
  EXIGE(reunidos.destinos.size() + reunidos.erros.size() == alvos.size());
  std::set<std::string> vistos;
  for (const auto& d : reunidos.destinos) EXIGE(vistos.insert(d.texto).second);
  for (const auto& e : reunidos.erros) {
    EXIGE(e.arquivo == "alvos.txt" && e.linha >= 1);
    EXIGE(e.mensagem.rfind("alvos.txt:" + std::to_string(e.linha) + ": ", 0) == 0);
    // Escaped: nothing raw of the line reaches the terminal.
    for (const char c : e.mensagem) EXIGE(static_cast<unsigned char>(c) >= 0x20);
  }
  return 0;
}
