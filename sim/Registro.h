// What the emulated printers saw and answered, kept in memory and written out as one JSON file.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace zq417::sim {

enum class TipoQuadro {
  ConsultaModelo,
  ConsultaVersao,
  Entrada,
  Cabecalho,
  Bloco,
  Fim,
  Desconhecido,
  Incompleto
};

// One packet as received, as the printer hands it over to be logged.
struct QuadroRegistrado {
  double tMs = 0;  // arrival of the packet's last byte
  int impressora = 0;
  TipoQuadro tipo = TipoQuadro::Desconhecido;
  int tam = 0;
  std::string hex;              // the packet's bytes; left empty for blocks
  std::string resposta;         // hex of the answer, empty for silence, "drop"
  bool ok = false;              // entry: XOR right; block: check byte right; end: update succeeded
  bool dataCerta = false;       // entry: the date field is the one the printer reported
  bool inicioCerto = false;     // entry: starts 1C 4D C7
  bool imagemCompleta = false;  // end: every block of the image came
  bool somaCerta = false;       // end: the blocks' sum is the header's
  long numero = 0;              // query number, header writing, block writing
  long indice = 0;              // block index; header: TotalBlocos; incomplete: expected length
  long soma = 0;                // header: SomaFirmware; end: sum of the received blocks
};

class Registro {
 public:
  // `guardaQuadros`: every packet is kept for the log; without it only the errors and each
  // printer's state are, as thousands of printers in one process need.
  explicit Registro(int impressoras, bool guardaQuadros = true)
      : guardaQuadros_(guardaQuadros), estados_(static_cast<std::size_t>(impressoras)) {}

  // Called with every packet as it is logged, kept or not: what a test tallies for itself.
  std::function<void(const QuadroRegistrado&)> ouvinte;

  void Acrescenta(const QuadroRegistrado& quadro);
  void Erro(int impressora, const std::string& texto);
  void DefineEstado(int impressora, bool imagemCompleta, bool atualizacaoOk);
  // A peer connected to the printer (TCP), at `tMs`.
  void Conectou(int impressora, double tMs);

  // Writes beside `caminho` and renames over it, so a reader never sees half a file.
  bool Grava(const std::string& caminho, std::string* erro) const;
  // The log as Grava writes it.
  std::string Texto() const;
  const std::vector<std::string>& Erros() const { return erros_; }

 private:
  struct Estado {
    bool imagemCompleta = false;
    bool atualizacaoOk = false;
    std::vector<double> conexoes;  // when each peer connected
  };
  // What follows the packets in the log: the errors and each printer's state.
  std::string Fim() const;

  bool guardaQuadros_;
  // The packets already in JSON: the log is rewritten whole many times, each packet is turned into
  // text once.
  std::string quadros_;
  std::vector<std::string> erros_;
  std::vector<Estado> estados_;
};

std::string Hex(std::span<const std::uint8_t> bytes);
// The log's word for a kind of packet ("block", "end", ...).
const char* NomeDoTipo(TipoQuadro tipo);

// Writes `bytes` beside `caminho` and renames over it.
bool GravaArquivo(const std::string& caminho, std::span<const std::uint8_t> bytes,
                  std::string* erro);

}  // namespace zq417::sim
