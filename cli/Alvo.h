// How a printer is named on the command line: a serial port path or ADDRESS[:PORT] on TCP.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printer/Impressora.h"

namespace zq417::cli {

struct EnderecoTcp {
  std::string endereco;
  int porta = PortaTcpPadrao;
};

// "ADDRESS" or "ADDRESS:PORT", ADDRESS a dotted IPv4 address (no name is looked up). Empty when
// the address is not one, or the port part is not a number from 1 to 65535.
std::optional<EnderecoTcp> InterpretaEnderecoTcp(const std::string& texto);
// The targets of a targets file's text, one per line, in order: each line without its leading
// and trailing blanks (spaces, tabs, carriage returns); blank lines and lines whose first
// non-blank character is '#' give none. The targets are not checked here.
std::vector<std::string> InterpretaAlvos(std::string_view texto);
// A TCP destination from "ADDRESS[:PORT]"; empty as above.
std::optional<Destino> DestinoTcp(const std::string& texto);
// A serial destination: a path as given, or a port's name (COM5, ttyACM0) opened as the system's
// serial device map says.
Destino DestinoSerial(const std::string& porta);
// A network printer as the user typed it; when the text is no ADDRESS[:PORT], says so on standard
// error.
std::optional<Destino> DestinoTcpDigitado(const std::string& texto);
// The targets of the file `arquivo` (InterpretaAlvos), appended to `alvos`. Only a regular file of
// a sensible size is read: a FIFO or a device would block or never end. False when it cannot be
// read; `erro` says why.
bool LeAlvos(const std::string& arquivo, std::vector<std::string>& alvos, std::string& erro);

}  // namespace zq417::cli
