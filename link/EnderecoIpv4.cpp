/*
 * Turns typed text into four address bytes in two separate steps: first the dotted form is parsed,
 * then the value is judged as one printer's address. EnderecoDeImpressora runs both in that order
 * and passes on the reason for a refusal.
 */
#include "EnderecoIpv4.h"

#include "common/Citacao.h"

namespace zq417 {

std::optional<Ipv4> InterpretaIpv4(std::string_view texto) {
  Ipv4 bytes{};
  for (std::size_t parte = 0; parte < bytes.size(); ++parte) {
    std::size_t digitos = 0;
    int valor = 0;
    // Reads up to four digits, one more than allowed, so that "1921" is seen as too long while
    // valor stays at most 9999.
    while (digitos < texto.size() && digitos < 4 && texto[digitos] >= '0' && texto[digitos] <= '9')
      valor = valor * 10 + (texto[digitos++] - '0');
    if (digitos == 0 || digitos > 3 || valor > 255) return std::nullopt;
    bytes[parte] = static_cast<std::uint8_t>(valor);
    texto.remove_prefix(digitos);
    // Only the first three parts take a dot; "1.2.3." fails on the next pass, with no digits.
    if (parte + 1 < bytes.size()) {
      if (texto.empty() || texto.front() != '.') return std::nullopt;
      texto.remove_prefix(1);
    }
  }
  if (!texto.empty()) return std::nullopt;
  return bytes;
}

std::string TextoIpv4(const Ipv4& endereco) {
  return std::to_string(endereco[0]) + "." + std::to_string(endereco[1]) + "." +
         std::to_string(endereco[2]) + "." + std::to_string(endereco[3]);
}

std::string ProblemaDoEndereco(const Ipv4& endereco) {
  const std::string texto = TextoIpv4(endereco);
  if (endereco[0] == 0)
    return texto + " não é o endereço de uma impressora (0.0.0.0/8 não designa outro computador)";
  if (endereco[0] >= 224 && endereco[0] <= 239)
    return texto + " é um endereço de multicast, não o de uma impressora";
  if (endereco == Ipv4{255, 255, 255, 255})
    return texto + " é o endereço de broadcast, não o de uma impressora";
  if (endereco[0] >= 240) return texto + " é um endereço reservado, não o de uma impressora";
  return "";
}

std::optional<Ipv4> EnderecoDeImpressora(std::string_view texto, std::string& motivo) {
  const auto endereco = InterpretaIpv4(texto);
  if (!endereco) {
    motivo = "endereço IPv4 inválido: \"" + Citacao(texto) + "\"";
    return std::nullopt;
  }
  // An empty reason means acceptance, so success also clears whatever motivo held.
  motivo = ProblemaDoEndereco(*endereco);
  if (!motivo.empty()) return std::nullopt;
  return endereco;
}

}  // namespace zq417
