// The command line's ADDRESS[:PORT]: cli::InterpretaEnderecoTcp and DestinoTcp over any text.
// Accepted exactly when there is no colon, or when everything after the last colon is decimal
// digits worth 1 to 65535; the address is everything before that colon, untouched.
#include <string>

#include "Alvo.h"
#include "apoio/Entrada.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  using namespace zq417;
  const std::string texto(reinterpret_cast<const char*>(dados), tamanho);
  const auto endereco = cli::InterpretaEnderecoTcp(texto);
  const auto destino = cli::DestinoTcp(texto);

  const auto doisPontos = texto.rfind(':');
  if (doisPontos == std::string::npos) {
    EXIGE(endereco && endereco->Endereco == texto && endereco->Porta == PortaTcpPadrao);
  } else {
    const auto porta = PortaValida(texto.substr(doisPontos + 1));
    EXIGE(endereco.has_value() == porta.has_value());
    if (endereco) {
      EXIGE(endereco->Porta == *porta);
      EXIGE(endereco->Endereco == texto.substr(0, doisPontos));
    }
  }
  if (endereco) EXIGE(endereco->Porta >= 1 && endereco->Porta <= 65535);

  EXIGE(destino.has_value() == endereco.has_value());
  if (destino) {
    EXIGE(!destino->Serial);
    EXIGE(destino->Endereco == endereco->Endereco && destino->Porta == endereco->Porta);
    EXIGE(destino->Texto == endereco->Endereco + ":" + std::to_string(endereco->Porta));
  }
  return 0;
}
