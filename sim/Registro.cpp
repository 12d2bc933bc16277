/*
 * Keeps the log as JSON text that is built up as packets arrive, and puts files on disk whole.
 * Packets are turned into text at once and joined in quadros_, while errors and each printer's
 * state stay as data until Fim renders them. Grava and Texto assemble the same three parts: an
 * opening that starts the packets array, quadros_, and Fim's tail, which closes the array and then
 * the object. The brackets and commas between those parts are written by hand, so changing one
 * part means checking the others.
 */
#include "Registro.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <random>
#include <string_view>

#include "common/Caminhos.h"

namespace zq417::sim {

namespace {

// A stray byte in a text must not cost the whole log.
constexpr auto Substitui = nlohmann::json::error_handler_t::replace;

}  // namespace

const char* NomeDoTipo(TipoQuadro tipo) {
  switch (tipo) {
    case TipoQuadro::ConsultaModelo:
      return "model_query";
    case TipoQuadro::ConsultaVersao:
      return "version_query";
    case TipoQuadro::Entrada:
      return "entry";
    case TipoQuadro::Cabecalho:
      return "header";
    case TipoQuadro::Bloco:
      return "block";
    case TipoQuadro::Fim:
      return "end";
    case TipoQuadro::Desconhecido:
      return "unknown";
    case TipoQuadro::Incompleto:
      return "incomplete";
  }
  return "unknown";
}

namespace {

// Several fields change meaning with the kind, so the switch picks the key as well as the value:
// indice goes out as total_blocks for a header, index for a block and expected_len for an
// incomplete packet.
nlohmann::ordered_json ParaJson(const QuadroRegistrado& p) {
  nlohmann::ordered_json j;
  j["t_ms"] = p.tMs;
  j["printer"] = p.impressora;
  j["kind"] = NomeDoTipo(p.tipo);
  j["len"] = p.tam;
  if (p.tipo != TipoQuadro::Bloco) j["hex"] = p.hex;
  switch (p.tipo) {
    case TipoQuadro::ConsultaModelo:
    case TipoQuadro::ConsultaVersao:
      j["n"] = p.numero;
      break;
    case TipoQuadro::Entrada:
      j["xor_ok"] = p.ok;
      j["date_ok"] = p.dataCerta;
      j["prefix_ok"] = p.inicioCerto;
      break;
    case TipoQuadro::Cabecalho:
      j["total_blocks"] = p.indice;
      j["sum"] = p.soma;
      j["writing"] = p.numero;
      break;
    case TipoQuadro::Bloco:
      j["index"] = p.indice;
      j["check_ok"] = p.ok;
      j["writing"] = p.numero;
      break;
    case TipoQuadro::Fim:
      j["image_complete"] = p.imagemCompleta;
      j["sum_ok"] = p.somaCerta;
      j["sum"] = p.soma;
      j["update_ok"] = p.ok;
      break;
    case TipoQuadro::Incompleto:
      j["expected_len"] = p.indice;
      break;
    case TipoQuadro::Desconhecido:
      break;
  }
  j["reply"] = p.resposta;
  return j;
}

// Written whole to a file of its own first, then put in place in one step: a reader never sees a
// file half written.
bool GravaPorRenomeacao(const std::string& caminho, std::initializer_list<std::string_view> partes,
                        std::string* erro) {
  namespace fs = std::filesystem;
  // Drawn once per process: repeated writes of the same path reuse one temporary name, while
  // another process writing there will almost surely have a different one.
  static const std::string sufixo = ".tmp." + std::to_string(std::random_device{}());
  const fs::path destino = CaminhoDeTexto(caminho);
  const fs::path temporario = CaminhoDeTexto(caminho + sufixo);
  bool ok = false;
  {
    std::ofstream f(temporario, std::ios::binary | std::ios::trunc);
    for (const std::string_view parte : partes)
      f.write(parte.data(), static_cast<std::streamsize>(parte.size()));
    // Closed before the state is read, as closing flushes the buffer and a full disk may show only
    // then. A failed open or write also leaves the stream failed, so this one test covers all
    // three.
    f.close();
    ok = static_cast<bool>(f);
  }
  std::error_code ec;
  if (ok) fs::rename(temporario, destino, ec);
  if (!ok || ec) {
    // ec is set only if the rename was tried and failed; otherwise the fixed text is used. The
    // message is built before the removal below, which overwrites ec.
    if (erro) *erro = caminho + ": " + (ec ? ec.message() : "não foi possível gravar");
    fs::remove(temporario, ec);
    return false;
  }
  return true;
}

}  // namespace

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digitos[] = "0123456789abcdef";
  std::string texto;
  texto.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    // High half first: 0x1C becomes "1c".
    texto += digitos[b >> 4];
    texto += digitos[b & 0xF];
  }
  return texto;
}

void Registro::Acrescenta(const QuadroRegistrado& quadro) {
  if (ouvinte) ouvinte(quadro);
  if (!guardaQuadros_) return;
  // The comma goes before each packet but the first, so the text can be closed with a bracket at
  // any moment.
  if (!quadros_.empty()) quadros_ += ",\n";
  quadros_ += ParaJson(quadro).dump(-1, ' ', false, Substitui);
}

void Registro::Erro(int impressora, const std::string& texto) {
  erros_.push_back("printer " + std::to_string(impressora) + ": " + texto);
}

void Registro::DefineEstado(int impressora, bool imagemCompleta, bool atualizacaoOk) {
  // An index outside the printers given to the constructor throws; a negative one turns into a
  // huge value and throws too.
  auto& estado = estados_.at(static_cast<std::size_t>(impressora));
  estado.imagemCompleta = imagemCompleta;
  estado.atualizacaoOk = atualizacaoOk;
}

void Registro::Conectou(int impressora, double tMs) {
  estados_.at(static_cast<std::size_t>(impressora)).conexoes.push_back(tMs);
}

bool Registro::Grava(const std::string& caminho, std::string* erro) const {
  const std::string fim = Fim();
  // The parts are passed as views, so a long log is not copied into one more string as Texto does.
  return GravaPorRenomeacao(caminho, {"{\"packets\":[", quadros_, fim}, erro);
}

std::string Registro::Texto() const {
  return "{\"packets\":[" + quadros_ + Fim();
}

std::string Registro::Fim() const {
  // Without printers both totals stay false. Otherwise a single printer that falls short turns its
  // total false: update_ok of true, true, false gives false.
  bool todasCompletas = !estados_.empty();
  bool todasOk = !estados_.empty();
  nlohmann::ordered_json impressoras = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < estados_.size(); ++i) {
    todasCompletas = todasCompletas && estados_[i].imagemCompleta;
    todasOk = todasOk && estados_[i].atualizacaoOk;
    impressoras.push_back({{"printer", i},
                           {"image_complete", estados_[i].imagemCompleta},
                           {"update_ok", estados_[i].atualizacaoOk},
                           {"connections_ms", estados_[i].conexoes}});
  }
  std::string texto = "],\n\"errors\":" + nlohmann::json(erros_).dump(-1, ' ', false, Substitui);
  texto += ",\n\"image_complete\":" + std::string(todasCompletas ? "true" : "false");
  texto += ",\n\"update_ok\":" + std::string(todasOk ? "true" : "false");
  texto += ",\n\"printers\":" + impressoras.dump(-1, ' ', false, Substitui) + "}\n";
  return texto;
}

bool GravaArquivo(const std::string& caminho, std::span<const std::uint8_t> bytes,
                  std::string* erro) {
  // The view carries its length, so zero bytes inside the image are written like the others.
  return GravaPorRenomeacao(
      caminho, {std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())}, erro);
}

}  // namespace zq417::sim
