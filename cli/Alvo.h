// Where a printer is reached from the command line: a serial port path or ADDRESS[:PORT] on TCP.
#pragma once

#include <optional>
#include <string>

#include "Identificacao.h"
#include "PrinterLink.h"

namespace zq417::cli {

inline constexpr int PortaTcpPadrao = 50000;

struct EnderecoTcp {
  std::string Endereco;
  int Porta = PortaTcpPadrao;
};

struct Destino {
  std::string texto;  // as shown to the user: the serial path or ADDRESS:PORT
  bool serial = false;
  EnderecoTcp tcp;
};

// "ADDRESS" or "ADDRESS:PORT". Empty when the port part is not a number from 1 to 65535.
std::optional<EnderecoTcp> InterpretaEnderecoTcp(const std::string& texto);
// A TCP destination from "ADDRESS[:PORT]"; empty as above.
std::optional<Destino> DestinoTcp(const std::string& texto);
inline Destino DestinoSerial(const std::string& caminho) {
  return {caminho, true, {}};
}

// Opens the link to the printer. On failure returns false and `erro` holds the message for the
// user ("Erro ao abrir porta …" or "Erro de Conexão …").
bool Abre(PrinterLink& link, const Destino& destino, std::string& erro);

enum class Alcance { NaoEncontrada, NaoIdentificada, Identificada };
// Opens the link and runs one detection pass, as the window's worker does. Unless the printer
// was identified, `erro` holds the message for the user.
Alcance AbreEIdentifica(PrinterLink& link, const Destino& destino, Identificacao& id,
                        std::string& erro);

}  // namespace zq417::cli
