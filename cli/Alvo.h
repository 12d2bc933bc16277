// Where a printer is reached from the command line: a serial port path or ADDRESS[:PORT] on TCP.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "PrinterLink.h"

namespace zq417::cli {

inline constexpr int PortaTcpPadrao = 50000;

struct EnderecoTcp {
  std::string Endereco;
  int Porta = PortaTcpPadrao;
};

// "ADDRESS" or "ADDRESS:PORT". Empty when the port part is not a number from 1 to 65535.
std::optional<EnderecoTcp> InterpretaEnderecoTcp(const std::string& texto);

// Opens the link to the printer. On failure returns false and `erro` holds the message for the
// user.
bool AbreSerial(PrinterLink& link, const std::string& caminho, std::string& erro);
bool ConectaRede(PrinterLink& link, const EnderecoTcp& alvo, std::string& erro);

}  // namespace zq417::cli
