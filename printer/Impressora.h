// One printer as the updater reaches it: its link, its last identification and the detection worker
// that makes it, and the machines of a visit run over its link (a visit's decisions are
// visit/MaquinaVisita's; printer/ConducaoVisita.h carries them out over this). The window owns one;
// the command line one per printer it drives on the blocking driver, while network fleets reach
// theirs on the event loop (cli/FrotaEventosDe.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/Fios.h"
#include "common/Relogio.h"
#include "ident/DetectorImpressora.h"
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
  // As the user named it, quoted safely: the port name, or ADDRESS:PORT with the address in its
  // one written form.
  std::string texto;
  bool serial = false;
  std::string caminho;   // serial: the path that opens the port
  std::string endereco;  // network: no name is looked up
  int porta = PortaTcpPadrao;

  static Destino PortaSerial(std::string nome, std::string caminho);
  static Destino Rede(std::string endereco, int porta);
};

// Makes a TCP connection to a printer; null when it cannot be made, `motivo` then says why.
using ConectorTcp = std::function<std::unique_ptr<ConexaoRede>(const std::string& endereco,
                                                               int porta, std::string* motivo)>;
// The system's TCP, within the connection bound and with the receive limit of tempos.
std::unique_ptr<ConexaoRede> ConectaImpressora(const std::string& endereco, int porta,
                                               std::string* motivo);

enum class Alcance { NaoEncontrada, NaoIdentificada, Identificada };

// One printer as the updater reaches it on the blocking driver: its link and its identification.
//
// Threads: one thread at a time drives the printer. While a detection worker runs (IniciaTeste to
// EncerraTeste) it alone uses the link and writes the results; the thread that started it then
// only serves its hand-over, reads ImprDetectada and may call InterrompeRede.
class Impressora {
 public:
  explicit Impressora(PrinterLink::AbridorSerial abridor = AbrePortaSerial,
                      ConectorTcp conector = ConectaImpressora, CriaFio criaFio = CriaFioDoSistema);
  ~Impressora();  // stops a detection worker first
  Impressora(const Impressora&) = delete;
  Impressora& operator=(const Impressora&) = delete;

  // Opens the link to `destino`: the serial port at VelocidadeSerial, or a TCP connection, which
  // from then on carries every operation of the link. False when it cannot be opened; `motivo`
  // then says why in the system's words. Expects no serial port open and no detection running.
  bool Abre(const Destino& destino, std::string* motivo = nullptr);
  // Drops RTS and closes the serial port, if one is open; a network connection goes back to the
  // system.
  void Fecha() {
    link_.FechaPorta();
    link_.FechaConexao();
  }

  // The version and date each model is offered from now on (the image that would be sent), which
  // identification compares the printer's date with. Only while no detection worker runs.
  void DefineOferta(OfertaFirmware oferta) { oferta_ = std::move(oferta); }

  // One detection pass on the calling thread: purge, a pause, identification.
  Deteccao Identifica(Relogio& relogio);
  // Opens the link and identifies the printer. Unless it was identified, `erro` holds the message
  // for the user, the system's reason included.
  Alcance AbreEIdentifica(const Destino& destino, Relogio& relogio, std::string& erro);

  // The same pass on a detection worker, whose outcome `aoEntregar` receives on the thread that
  // serves the hand-over (see DetectorImpressora). Stops the worker before, if any. False when the
  // system would not start the thread; `motivo` then says why.
  bool IniciaTeste(Relogio& relogio, DetectorImpressora::AoEntregar aoEntregar,
                   DetectorImpressora::Acorda acorda, std::string* motivo = nullptr);
  void EncerraTeste() { detector_.EncerraTeste(); }
  void AtendeEntregas() { detector_.AtendeEntregas(); }
  bool TemTeste() const { return detector_.TemTeste(); }
  bool ImprDetectada() const { return detector_.ImprDetectada(); }

  // Runs a protocol machine of a visit over the link, on the calling thread (the blocking driver);
  // no detection runs. `cancelamento` may call a transfer off until its entry packet.
  void Conduz(MaquinaProtocolo& maquina, Relogio& relogio, ObservadorTransferencia* observador,
              Cancelamento* cancelamento);

  // Any thread: wakes a network read waiting for the printer, so a worker or a transfer ends soon;
  // later reads and sends find the link closed.
  void InterrompeRede() { link_.InterrompeRede(); }

  // The last identification: ModeloDetectado, NomeModelo, VersaoImpr, DataImpr, DiferencaDatas.
  // Read it only when no detection worker runs.
  const Identificacao& Resultado() const { return Resultado_; }
  bool ModoRede() const { return link_.ModoRede(); }
  bool RedeAberta() const { return link_.RedeAberta(); }
  bool PortaAberta() const { return link_.PortaAberta(); }
  // Names the printer in the wire trace (ZQ417_TRACE=1).
  void DefineRotulo(std::string rotulo) { link_.DefineRotulo(std::move(rotulo)); }

 private:
  PrinterLink link_;
  Identificacao Resultado_;
  OfertaFirmware oferta_;
  ConectorTcp conector_;
  DetectorImpressora detector_;  // last: its worker stops before the link and results go
};

}  // namespace zq417
