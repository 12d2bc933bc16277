// One printer as the updater reaches it: its link, its last identification, and the one way to
// open, identify and update it. The window owns one; the command line one per printer it drives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/Relogio.h"
#include "ident/Identificacao.h"
#include "link/ConexaoRede.h"
#include "link/PrinterLink.h"
#include "update/Transferencia.h"

namespace zq417 {

// The printer's serial line speed.
inline constexpr std::uint32_t VelocidadeSerial = 9600;
// The TCP port a ZQ417 listens on unless told otherwise.
inline constexpr int PortaTcpPadrao = 50000;

// Where a printer is: a serial port, or a dotted IPv4 address and a TCP port.
struct Destino {
  std::string Texto;  // as the user named it, quoted safely: the port name, or ADDRESS:PORT
  bool Serial = false;
  std::string Caminho;   // serial: the path that opens the port
  std::string Endereco;  // network: no name is looked up
  int Porta = PortaTcpPadrao;

  static Destino PortaSerial(std::string nome, std::string caminho);
  static Destino Rede(std::string endereco, int porta);
};

// Makes a TCP connection to a printer; null when it cannot be made, `motivo` then says why.
using ConectorTcp = std::function<std::unique_ptr<ConexaoRede>(const std::string& endereco,
                                                               int porta, std::string* motivo)>;
// The system's TCP, within the connection bound and with the receive limit of tempos.
std::unique_ptr<ConexaoRede> ConectaImpressora(const std::string& endereco, int porta,
                                               std::string* motivo);

// The user's words when a printer cannot be reached: "Erro ao abrir porta COM3." for a serial
// port, "Erro de Conexão\r\nImpressora não encontrada!" for the network.
std::string MensagemNaoEncontrada(const Destino& destino);

enum class Alcance { NaoEncontrada, NaoIdentificada, Identificada };

class Impressora {
 public:
  explicit Impressora(PrinterLink::AbridorSerial abridor = AbrePortaSerial,
                      ConectorTcp conector = ConectaImpressora);

  // Opens the link to `destino`: the serial port at VelocidadeSerial, or a TCP connection, which
  // from then on carries every operation of the link. False when it cannot be opened; `motivo`
  // then says why in the system's words. Expects no serial port open and no detection running.
  bool Abre(const Destino& destino, std::string* motivo = nullptr);
  // Drops RTS and closes the serial port, if one is open.
  void Fecha() { Link.FechaPorta(); }

  // One detection pass, as the detection worker runs it: purge, a pause, identification. False
  // also when the network link fails under it.
  bool Identifica(Relogio& relogio);
  // Opens the link and identifies the printer. Unless it was identified, `erro` holds the message
  // for the user, the system's reason included.
  Alcance AbreEIdentifica(const Destino& destino, Relogio& relogio, std::string& erro);

  // Updates the printer from its last identification; the user has confirmed, no detection runs.
  // `cancelamento` may call it off until the entry packet.
  Desfecho Atualiza(Relogio& relogio, ObservadorTransferencia& observador, FonteImagem fonte,
                    Cancelamento* cancelamento = nullptr);

  PrinterLink Link;
  Identificacao Resultado;  // ModeloDetectado, NomeModelo, VersaoImpr, DataImpr, DiferencaDatas

 private:
  ConectorTcp conector_;
};

}  // namespace zq417
