// The serial device map on Linux: the device folder's USB serial nodes and the printer's links.
#include "MapaSerialLinux.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zq417 {

namespace {

// At least one digit must follow inicio, and nothing but digits: "ttyACM0" passes, "ttyACM" and
// "ttyACM0x" do not.
bool NumeroDepois(std::string_view nome, std::string_view inicio) {
  if (!nome.starts_with(inicio) || nome.size() == inicio.size()) return false;
  return std::all_of(nome.begin() + static_cast<std::ptrdiff_t>(inicio.size()), nome.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; });
}

// "ttyACM2" before "ttyACM10": runs of digits compare as numbers, the rest byte by byte.
bool VemAntes(const std::string& a, const std::string& b) {
  // Two positions, because equal numbers may differ in length: after "01" and "1" they stand one
  // character apart.
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
    const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
    if (da && db) {
      std::size_t fa = i, fb = j;
      while (fa < a.size() && a[fa] == '0') ++fa;
      while (fb < b.size() && b[fb] == '0') ++fb;
      std::size_t ea = fa, eb = fb;
      while (ea < a.size() && std::isdigit(static_cast<unsigned char>(a[ea]))) ++ea;
      while (eb < b.size() && std::isdigit(static_cast<unsigned char>(b[eb]))) ++eb;
      // With leading zeros skipped, the longer run is the larger number: "2" against "10" is one
      // digit against two. Runs of equal length compare as text, so no number is converted and
      // none can overflow.
      if (ea - fa != eb - fb) return ea - fa < eb - fb;
      if (const int c = a.compare(fa, ea - fa, b, fb, eb - fb); c != 0) return c < 0;
      i = ea;
      j = eb;
    } else {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      ++i;
      ++j;
    }
  }
  // At least one name is used up here; the one with nothing left goes first.
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  return a < b;  // same order but for leading zeros: keep it total
}

}  // namespace

MapaSerialLinux::MapaSerialLinux(std::string pasta) : pasta_(std::move(pasta)) {}

bool MapaSerialLinux::NomeDePorta(std::string_view nome) {
  return NumeroDepois(nome, DriverAcm) || NumeroDepois(nome, "ttyUSB") ||
         nome.starts_with(DriverZq417);
}

bool MapaSerialLinux::Abre() {
  // Emptied before the folder is opened, so a repeated call adds no duplicates and a failed one
  // leaves no old names.
  nomes_.clear();
  std::error_code erro;
  std::filesystem::directory_iterator it(pasta_, erro);
  if (erro) return false;
  // A failed increment ends the listing, and the names gathered so far are kept: Abre still
  // succeeds.
  for (const std::filesystem::directory_iterator fim; it != fim; it.increment(erro)) {
    if (erro) break;
    std::string nome = it->path().filename().string();
    if (NomeDePorta(nome)) nomes_.push_back(std::move(nome));
  }
  // Folder order is unspecified, and these positions become the enumeration indexes.
  // ListaPortasSeriais examines only the first 16, so the order also decides which ports it
  // reaches.
  std::sort(nomes_.begin(), nomes_.end(), VemAntes);
  return true;
}

void MapaSerialLinux::Fecha() {
  nomes_.clear();
}

std::optional<std::uint32_t> MapaSerialLinux::QuantidadeValores() {
  return static_cast<std::uint32_t>(nomes_.size());
}

std::optional<std::string> MapaSerialLinux::NomeValor(std::uint32_t indice,
                                                      std::size_t capacidade) {
  // Once Fecha has emptied the list, every index falls out of range here.
  if (indice >= nomes_.size()) return std::nullopt;
  std::string nome = std::string(PrefixoDispositivo) + nomes_[indice];
  // The extra one is the terminating zero: with a capacity of 256, the prefix's 8 characters leave
  // 247 for the entry name.
  if (nome.size() + 1 > capacidade) return std::nullopt;
  return nome;
}

std::optional<std::string> MapaSerialLinux::DadosValor(const std::string& nome,
                                                       std::size_t capacidade) {
  if (!nome.starts_with(PrefixoDispositivo)) return std::nullopt;
  const std::string noDispositivo = nome.substr(PrefixoDispositivo.size());
  // Only names gathered by Abre have data, so the map must still be open.
  if (std::find(nomes_.begin(), nomes_.end(), noDispositivo) == nomes_.end()) return std::nullopt;
  if (noDispositivo.size() > capacidade) return std::nullopt;
  return noDispositivo;
}

// "ttyUSB0" begins with none of these, so PortasDoMapa lists it with oferecida false.
std::vector<std::string> MapaSerialLinux::DriversAceitos() const {
  return {std::string(DriverThcdcacm), std::string(DriverZq417), std::string(DriverAcm)};
}

// Needs only the folder, not the list, so it works after Fecha too: "ttyACM0" in "/dev" gives
// "/dev/ttyACM0".
std::string MapaSerialLinux::CaminhoPorta(const std::string& nomePorta) const {
  return (std::filesystem::path(pasta_) / nomePorta).string();
}

std::string PastaDispositivos() {
  const char* pasta = std::getenv(VariavelPastaDispositivos);
  return pasta && *pasta ? std::string(pasta) : std::string("/dev");
}

// The variable is read once per map, here; a later change to it affects only maps created
// afterwards.
std::unique_ptr<MapaSerial> MapaSerialDoSistema() {
  return std::make_unique<MapaSerialLinux>(PastaDispositivos());
}

}  // namespace zq417
