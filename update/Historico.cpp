#include "Historico.h"

#include <cmath>
#include <utility>

#include "common/TextoJson.h"
#include "common/Versao.h"

namespace zq417 {

std::string TextoUtc(std::chrono::system_clock::time_point instante) {
  using namespace std::chrono;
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
  if (!imagem.pasta.empty()) j["folder"] = imagem.pasta;
  if (!imagem.kit.empty()) {
    j["kit"] = imagem.kit;
    j["sequence"] = imagem.sequencia;
  }
  return j;
}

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

LeitorHistorico::LeitorHistorico(AoLer aoLer, AoAvisar aoAvisar)
    : aoLer_(std::move(aoLer)), aoAvisar_(std::move(aoAvisar)) {}

void LeitorHistorico::Recebe(std::string_view pedaco) {
  while (!pedaco.empty()) {
    const std::size_t fim = pedaco.find('\n');
    const std::string_view parte = pedaco.substr(0, fim);
    if (!longa_) {
      if (linha_.size() + parte.size() > TamanhoMaximoLinhaHistorico) {
        longa_ = true;
        linha_.clear();
        linha_.shrink_to_fit();
      } else {
        linha_.append(parte);
      }
    }
    if (fim == std::string_view::npos) return;
    Linha(true);
    pedaco.remove_prefix(fim + 1);
  }
}

void LeitorHistorico::Termina() {
  if (longa_ || !linha_.empty()) Linha(false);
}

void LeitorHistorico::Linha(bool completa) {
  const std::string numero = std::to_string(++numero_);
  const bool longa = std::exchange(longa_, false);
  std::string_view linha = linha_;
  if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
  const auto limpa = [this] {
    linha_.clear();
    if (linha_.capacity() > 4096) linha_.shrink_to_fit();
  };
  if (longa) {
    limpa();
    aoAvisar_("a linha " + numero + " do histórico tem mais de " +
              std::to_string(TamanhoMaximoLinhaHistorico) + " bytes e foi ignorada");
    return;
  }
  if (linha.find_first_not_of(" \t") == std::string_view::npos) return limpa();
  nlohmann::json registro = ProfundidadeJson(linha) > ProfundidadeMaximaHistorico
                                ? nlohmann::json(nlohmann::json::value_t::discarded)
                                : nlohmann::json::parse(linha, nullptr, false);
  const std::size_t bytes = linha.size();
  limpa();
  if (!registro.is_discarded() && registro.is_object()) {
    aoLer_(std::move(registro), bytes);
  } else if (!completa) {
    // Only the last line can lack its end: the write that made it was cut.
    aoAvisar_("a última linha do histórico (" + numero +
              ") está incompleta, de uma gravação interrompida, e foi ignorada");
  } else {
    aoAvisar_("a linha " + numero + " do histórico não é um registro legível e foi ignorada");
  }
}

LeituraHistorico InterpretaHistorico(std::string_view texto) {
  LeituraHistorico leitura;
  LeitorHistorico leitor([&](nlohmann::json registro,
                             std::size_t) { leitura.registros.push_back(std::move(registro)); },
                         [&](std::string aviso) { leitura.avisos.push_back(std::move(aviso)); });
  leitor.Recebe(texto);
  leitor.Termina();
  return leitura;
}

}  // namespace zq417
