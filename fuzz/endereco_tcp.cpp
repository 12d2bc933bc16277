// The command line's ADDRESS[:PORT]: cli::InterpretaEnderecoTcp and DestinoTcp over any text.
// Accepted exactly when the address (everything before the last colon, or all of it) is four
// decimal numbers of one to three digits, each at most 255, joined by dots, whose first is 1 to 223
// (one host's: not 0.0.0.0/8, multicast, reserved or the broadcast), and everything after the last
// colon, if any, is decimal digits worth 1 to 65535; the address is kept in its one written form,
// the numbers without leading zeros. A refusal always says why.
#include <optional>
#include <string>
#include <vector>

#include "cli/Alvo.h"
#include "fuzz/apoio/DadosFuzz.h"

namespace {

// The port text's value when it is digits only and worth 1 to 65535, read here digit by digit.
std::optional<int> PortaValida(const std::string& texto) {
  if (texto.empty()) return std::nullopt;
  long valor = 0;
  for (const char c : texto) {
    if (c < '0' || c > '9') return std::nullopt;
    valor = valor * 10 + (c - '0');
    if (valor > 65535) return std::nullopt;
  }
  if (valor < 1) return std::nullopt;
  return static_cast<int>(valor);
}

// Dotted IPv4 as a printer's address is written, checked here part by part: its form written
// again without leading zeros, when it is one host's.
std::optional<std::string> Ipv4Valido(const std::string& texto) {
  std::vector<std::string> partes{""};
  for (const char c : texto) {
    if (c == '.')
      partes.emplace_back();
    else
      partes.back() += c;
  }
  if (partes.size() != 4) return std::nullopt;
  std::string forma;
  for (const std::string& p : partes) {
    if (p.empty() || p.size() > 3) return std::nullopt;
    for (const char c : p)
      if (c < '0' || c > '9') return std::nullopt;
    if (std::stoi(p) > 255) return std::nullopt;
    forma += (forma.empty() ? "" : ".") + std::to_string(std::stoi(p));
  }
  const int primeiro = std::stoi(partes[0]);
  if (primeiro < 1 || primeiro > 223) return std::nullopt;
  return forma;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  using namespace zq417;
  const std::string texto(reinterpret_cast<const char*>(dados), tamanho);
  std::string motivo;
  const auto endereco = cli::InterpretaEnderecoTcp(texto, &motivo);
  const auto destino = cli::DestinoTcp(texto);

  const auto doisPontos = texto.rfind(':');
  if (doisPontos == std::string::npos) {
    const auto forma = Ipv4Valido(texto);
    EXIGE(endereco.has_value() == forma.has_value());
    if (endereco) EXIGE(endereco->endereco == *forma && endereco->porta == PortaTcpPadrao);
  } else {
    const auto porta = PortaValida(texto.substr(doisPontos + 1));
    const auto forma = Ipv4Valido(texto.substr(0, doisPontos));
    EXIGE(endereco.has_value() == (porta.has_value() && forma.has_value()));
    if (endereco) {
      EXIGE(endereco->porta == *porta);
      EXIGE(endereco->endereco == *forma);
    }
  }
  EXIGE(endereco.has_value() == motivo.empty());
  if (endereco) EXIGE(endereco->porta >= 1 && endereco->porta <= 65535);

  EXIGE(destino.has_value() == endereco.has_value());
  if (destino) {
    EXIGE(!destino->serial);
    EXIGE(destino->endereco == endereco->endereco && destino->porta == endereco->porta);
    EXIGE(destino->texto == endereco->endereco + ":" + std::to_string(endereco->porta));
  }
  return 0;
}
