// The history file as the listing reads it: LeitorHistorico over any bytes, given in pieces of a
// size the input's first byte chooses, then every record as the listing shows it (TextoDoRegistro)
// and writes it (--json). The pieces never change what is read: the same records and warnings as
// from the whole text at once. A record is a JSON object; every line that is none (too long, too
// deep, cut, damaged) gets a warning; the listing's words hold no raw control byte, each of its
// lines ended, and what --json writes is JSON.
#include <string>
#include <string_view>
#include <vector>

#include "cli/ListaHistorico.h"
#include "fuzz/apoio/DadosFuzz.h"
#include "update/Historico.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  using namespace zq417;
  if (tamanho == 0) return 0;
  const std::size_t peca = 1 + dados[0];
  const std::string_view texto(reinterpret_cast<const char*>(dados) + 1, tamanho - 1);

  std::vector<nlohmann::json> registros;
  std::vector<std::string> avisos;
  LeitorHistorico leitor(
      [&](nlohmann::json r, std::size_t bytes) {
        EXIGE(r.is_object());
        EXIGE(bytes <= TamanhoMaximoLinhaHistorico);
        registros.push_back(std::move(r));
      },
      [&](std::string aviso) { avisos.push_back(std::move(aviso)); });
  for (std::size_t i = 0; i < texto.size(); i += peca) leitor.Recebe(texto.substr(i, peca));
  leitor.Termina();

  const LeituraHistorico inteira = InterpretaHistorico(texto);
  EXIGE(inteira.registros == registros);
  EXIGE(inteira.avisos == avisos);
  std::size_t linhas = 0;
  for (const char c : texto) linhas += c == '\n';
  EXIGE(registros.size() + avisos.size() <= linhas + 1);

  for (const nlohmann::json& r : registros) {
    const std::string mostrado = cli::TextoDoRegistro(r);
    EXIGE(!mostrado.empty() && mostrado.back() == '\n');
    for (const char c : mostrado)
      EXIGE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F));
    const std::string escrito = r.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    EXIGE(escrito.find('\n') == std::string::npos);
    EXIGE(nlohmann::json::accept(escrito));
  }
  return 0;
}
