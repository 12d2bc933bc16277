#include "EnderecoIpv4.h"

namespace zq417 {

std::optional<std::array<std::uint8_t, 4>> InterpretaIpv4(std::string_view texto) {
  std::array<std::uint8_t, 4> bytes{};
  for (std::size_t parte = 0; parte < bytes.size(); ++parte) {
    std::size_t digitos = 0;
    int valor = 0;
    while (digitos < texto.size() && digitos < 4 && texto[digitos] >= '0' && texto[digitos] <= '9')
      valor = valor * 10 + (texto[digitos++] - '0');
    if (digitos == 0 || digitos > 3 || valor > 255) return std::nullopt;
    bytes[parte] = static_cast<std::uint8_t>(valor);
    texto.remove_prefix(digitos);
    if (parte + 1 < bytes.size()) {
      if (texto.empty() || texto.front() != '.') return std::nullopt;
      texto.remove_prefix(1);
    }
  }
  if (!texto.empty()) return std::nullopt;
  return bytes;
}

}  // namespace zq417
