// How a printer is named on the command line: a serial port path or ADDRESS[:PORT] on TCP.
#pragma once

#include <optional>
#include <string>

#include "Impressora.h"

namespace zq417::cli {

struct EnderecoTcp {
  std::string Endereco;
  int Porta = PortaTcpPadrao;
};

// "ADDRESS" or "ADDRESS:PORT". Empty when the port part is not a number from 1 to 65535.
std::optional<EnderecoTcp> InterpretaEnderecoTcp(const std::string& texto);
// A TCP destination from "ADDRESS[:PORT]"; empty as above.
std::optional<Destino> DestinoTcp(const std::string& texto);
// A serial destination: a path as given, or a port's name (COM5, ttyACM0) opened as the system's
// serial device map says.
Destino DestinoSerial(const std::string& porta);

}  // namespace zq417::cli
