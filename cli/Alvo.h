// How a printer is named on the command line: a serial port path or ADDRESS[:PORT] on TCP, given
// with --tcp or one a line in a targets file (--targets). Every target of a run is read and checked
// before anything is sent to any printer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printer/Impressora.h"

namespace zq417::cli {

struct EnderecoTcp {
  std::string endereco;  // in its one written form: "127.0.0.1", never "127.000.000.001"
  int porta = PortaTcpPadrao;
};

// "ADDRESS" or "ADDRESS:PORT", ADDRESS a dotted IPv4 address (no name is looked up) that can be one
// printer's (not 0.0.0.0, a multicast or a broadcast address). Empty when it is not one, or the
// port part is not a number from 1 to 65535; then `motivo`, when given, says why.
std::optional<EnderecoTcp> InterpretaEnderecoTcp(const std::string& texto,
                                                 std::string* motivo = nullptr);

// One target of a targets file: its line's text without its leading and trailing blanks, and the
// line's number, from 1.
struct LinhaDeAlvo {
  std::size_t numero = 0;
  std::string texto;
  bool operator==(const LinhaDeAlvo&) const = default;
};
// The targets of a targets file's text, one per line, in order: each line without its leading
// and trailing blanks (spaces, tabs, carriage returns); blank lines and lines whose first
// non-blank character is '#' give none. A byte-order mark at the start of the text (an editor's
// UTF-8 file) is not part of the first line. The targets are not checked here.
std::vector<LinhaDeAlvo> InterpretaAlvos(std::string_view texto);

// A TCP destination from "ADDRESS[:PORT]"; empty as above.
std::optional<Destino> DestinoTcp(const std::string& texto, std::string* motivo = nullptr);
// A serial destination: a path as given, or a port's name (COM5, ttyACM0) opened as the system's
// serial device map says.
Destino DestinoSerial(const std::string& porta);
// A network printer as the user typed it; when the text is no printer's ADDRESS[:PORT], says so
// on standard error.
std::optional<Destino> DestinoTcpDigitado(const std::string& texto);

// A targets file holds one address a line: thousands fit well under this.
inline constexpr std::uintmax_t TamanhoMaximoAlvos = 4 * 1024 * 1024;

// What is wrong with the targets of a run: one per bad target, in the user's words, with where it
// was given (a line of the targets file, or --tcp).
struct ErroDeAlvo {
  std::string mensagem;   // whole, where included: "alvos.txt:4: endereço inválido: ..."
  std::string arquivo;    // the targets file, as given; empty for --tcp or the file as a whole
  std::size_t linha = 0;  // its line, from 1; 0 for --tcp or the file as a whole
};
struct AlvosDaExecucao {
  std::vector<Destino> destinos;  // each printer once, in the order given
  std::vector<ErroDeAlvo> erros;  // when any, nothing is to be sent
};
// The network targets of a run: each --tcp (`tcp`, in order), then each line of the targets file
// `arquivo` (none when empty). Every one that is no printer's address, and every one that names a
// printer named before (the same address and port, however written), is an error.
AlvosDaExecucao ReuneAlvos(const std::vector<std::string>& tcp, const std::string& arquivo);
// Tells each of `erros` on standard error and, with `json`, as an error object on standard output
// ({"schema":1,"error":...} with "file" and "line" where it was given in the targets file).
void ImprimeErrosDeAlvos(const std::vector<ErroDeAlvo>& erros, bool json);
// The same, with the targets file's text already read (`nome` as the user gave it). Pure.
AlvosDaExecucao ReuneAlvosDoTexto(const std::vector<std::string>& tcp, const std::string& nome,
                                  std::string_view texto);

}  // namespace zq417::cli
