/*
 * Turns the outcome of an update into one line of JSON and reads such lines back. Registra asks
 * Linha for the line, which takes its time from TextoUtc and its image from JsonDaImagem, then
 * adds the line feed and leaves the writing to AcrescentaLinha. InterpretaHistorico goes the other
 * way and needs no Historico: it takes text already read, and one bad line costs a warning, not
 * the rest.
 */
#include "Historico.h"

#include <cmath>

#include "common/Versao.h"

namespace zq417 {

std::string TextoUtc(std::chrono::system_clock::time_point instante) {
  using namespace std::chrono;
  // Floor, not a cast, which would round towards zero: an instant before 1970 still falls in its
  // own day, with a time of day that is not negative.
  const auto segundos = floor<seconds>(instante);
  const auto dia = floor<days>(segundos);
  const year_month_day data{dia};
  const hh_mm_ss hora{segundos - dia};
  char texto[64];
  std::snprintf(texto, sizeof texto, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                static_cast<int>(data.year()), static_cast<unsigned>(data.month()),
                static_cast<unsigned>(data.day()), static_cast<int>(hora.hours().count()),
                static_cast<int>(hora.minutes().count()), static_cast<int>(hora.seconds().count()));
  return texto;
}

nlohmann::ordered_json JsonDaImagem(const ProcedenciaImagem& imagem) {
  nlohmann::ordered_json j{{"source", imagem.fonte},
                           {"version", imagem.versao},
                           {"date", imagem.data},
                           {"sha256", imagem.sha256}};
  // A key is left out, not null, when it does not apply; a sequence without a kit is dropped.
  if (!imagem.pasta.empty()) j["folder"] = imagem.pasta;
  if (!imagem.kit.empty()) {
    j["kit"] = imagem.kit;
    j["sequence"] = imagem.sequencia;
  }
  return j;
}

// An empty path is accepted here; Registra is what refuses it.
Historico::Historico(std::string programa, std::filesystem::path arquivo)
    : programa_(std::move(programa)),
      computador_(NomeDoComputador()),
      usuario_(NomeDoUsuario()),
      arquivo_(std::move(arquivo)) {}

namespace {

// What is not known is null: "" and 0 are no model and no code.
nlohmann::ordered_json OuNulo(const std::string& texto) {
  return texto.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(texto);
}

}  // namespace

std::string Historico::Linha(const RegistroHistorico& r) const {
  // Without a model, the code and the old firmware go out as null whatever the record holds, so a
  // code of 0 is not read as a real one.
  const bool identificada = !r.modelo.empty();
  nlohmann::ordered_json j{{"schema", VersaoEsquema},
                           {"time", TextoUtc(r.quando)},
                           {"host", computador_},
                           {"user", usuario_},
                           {"program", programa_},
                           {"program_version", std::string(VersaoPrograma)},
                           {"target", r.alvo},
                           {"model", OuNulo(r.modelo)},
                           {"code", identificada ? nlohmann::ordered_json(r.codigo) : nullptr},
                           {"old_version", identificada ? OuNulo(r.versaoAntes) : nullptr},
                           {"old_date", identificada ? OuNulo(r.dataAntes) : nullptr},
                           {"image", nullptr},
                           {"update_mode", r.emModoAtualizacao},
                           {"result", r.resultado},
                           {"exit_code", r.saida},
                           {"message", r.mensagem},
                           {"next_step", OuNulo(r.proximoPasso)},
                           // Milliseconds are enough, and keep the line short.
                           {"duration_s", std::round(r.segundos * 1000) / 1000},
                           {"resends", r.reenvios},
                           {"restarts", r.reinicios},
                           {"verified_date", nullptr}};
  // Both keys were placed above as null, so filling them keeps their order and a reader finds them
  // in every line.
  if (r.imagem) j["image"] = JsonDaImagem(*r.imagem);
  if (r.dataDepois) j["verified_date"] = *r.dataDepois;
  // Bytes that are not UTF-8 (a printer's, a system's name) are replaced, never a failed line.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool Historico::Registra(const RegistroHistorico& registro, std::string* erro) const {
  if (arquivo_.empty()) {
    if (erro) *erro = "o sistema não indica uma pasta para o histórico";
    return false;
  }
  return AcrescentaLinha(arquivo_, Linha(registro) + "\n", erro);
}

LeituraHistorico InterpretaHistorico(std::string_view texto) {
  LeituraHistorico leitura;
  std::size_t numero = 0;
  // For "a\nb", the first turn ends at 1 and moves to 2, the second finds no line feed and moves
  // to 3, the size. A final line feed yields no extra line.
  for (std::size_t inicio = 0; inicio < texto.size();) {
    const std::size_t fim = texto.find('\n', inicio);
    const bool completa = fim != std::string_view::npos;
    std::string_view linha = texto.substr(inicio, completa ? fim - inicio : std::string_view::npos);
    inicio = completa ? fim + 1 : texto.size();
    // Counted before blank lines are skipped, so warnings give the line's place in the file.
    ++numero;
    if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
    if (linha.find_first_not_of(" \t") == std::string_view::npos) continue;
    // With false, bad JSON comes back as a discarded value instead of an exception.
    nlohmann::json registro = nlohmann::json::parse(linha, nullptr, false);
    // Tested before the missing end: a last line with no line feed but a whole object is kept. A
    // bare number or array is valid JSON, yet no record.
    if (!registro.is_discarded() && registro.is_object()) {
      leitura.registros.push_back(std::move(registro));
    } else if (!completa) {
      // Only the last line can lack its end: the write that made it was cut.
      leitura.avisos.push_back("a última linha do histórico (" + std::to_string(numero) +
                               ") está incompleta, de uma gravação interrompida, e foi ignorada");
    } else {
      leitura.avisos.push_back("a linha " + std::to_string(numero) +
                               " do histórico não é um registro legível e foi ignorada");
    }
  }
  return leitura;
}

}  // namespace zq417
