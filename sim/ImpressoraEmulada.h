// One emulated printer's protocol: fed the bytes that arrive, it answers with timed actions.
// It knows nothing of descriptors or sockets, so one process can host as many as it likes.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Registro.h"
#include "Roteiro.h"

namespace zq417::sim {

struct ConfigImpressora {
  std::string etiqueta = ":20001";
  std::string versao = "03.10.00";
  std::string data = "01/02/2016 10:20:30";
  std::optional<std::string> versaoDepois;  // reported once an update has succeeded
  std::optional<std::string> dataDepois;
  double atrasoPronto = 1000;      // from the entry's answer to the ready text
  double atrasoResposta = 0;       // before every answer
  double limiteIncompleto = 1000;  // silence that ends a packet still missing bytes
  double pausaReinicio = 200;      // after the final ack, before the printer restarts
  bool guardaImagem = false;       // keep the image's bytes, not only its sums
  Roteiro roteiro;
};

// One act of the printer, timed: what its side of the link does at `quando`.
struct Ato {
  enum class Tipo {
    Envia,          // write `bytes` to the peer
    Derruba,        // the link is gone: the cable pulled, the connection cut
    Desliga,        // the printer hangs up once what it has sent has left
    Reinicia,       // the printer restarts after a good update
    FimAtendido,    // the end packet's answer has been handed over (follows its Envia)
    GravaRegistro,  // the log is worth writing now
    GravaImagem,    // a good update: Imagem() holds the image
  };
  Tipo tipo;
  double quando = 0;
  std::vector<std::uint8_t> bytes;
};

class ImpressoraEmulada {
 public:
  ImpressoraEmulada(int indice, const ConfigImpressora& config, Registro& registro);

  void Recebe(std::span<const std::uint8_t> bytes, double agora);
  // A peer has connected (TCP): noted in the log.
  void Conecta(double agora) { registro_.Conectou(indice_, agora); }
  // The link has closed: a packet half received is recorded and dropped, and answers not yet
  // given are forgotten, as there is nobody left to give them to. The printer's state stays.
  void Desconecta(double agora);

  // The earliest time at which Avanca has something to do.
  std::optional<double> ProximoPrazo() const;
  // Runs the timers due by `agora` and appends the actions due by then, in order.
  void Avanca(double agora, std::vector<Ato>& atos);

  int Indice() const { return indice_; }
  std::span<const std::uint8_t> Imagem() const { return imagem_; }

 private:
  void Processa(std::span<const std::uint8_t> quadro, double agora);
  void Consulta(std::span<const std::uint8_t> quadro, double agora);
  void Entrada(std::span<const std::uint8_t> quadro, double agora);
  void Cabecalho(std::span<const std::uint8_t> quadro, double agora);
  void Bloco(std::span<const std::uint8_t> quadro, double agora);
  void Fim(std::span<const std::uint8_t> quadro, double agora);
  void DescartaIncompleto();

  QuadroRegistrado Novo(TipoQuadro tipo, std::span<const std::uint8_t> quadro, double agora) const;
  // Schedules the answer for `quando`, given as `forma` says, and notes it in the record. Returns
  // when its last piece goes.
  double Responde(const Resposta& resposta, const Forma& forma, double quando,
                  QuadroRegistrado& registro);
  double HoraResposta(double agora) const { return agora + config_.atrasoResposta; }
  void Agenda(Ato ato);
  void Erro(const std::string& texto) { registro_.Erro(indice_, texto); }
  bool ImagemCompleta() const;
  void PublicaEstado() { registro_.DefineEstado(indice_, ImagemCompleta(), atualizacaoOk_); }

  const int indice_;
  const ConfigImpressora& config_;
  Registro& registro_;

  // Framing.
  std::vector<std::uint8_t> pendente_;
  std::size_t esperado_ = 0;
  double ultimoByte_ = 0;
  std::optional<double> prazoIncompleto_;
  std::deque<Ato> fila_;  // by time; equal times keep their order

  // Counters over the printer's whole life.
  long consultasModelo_ = 0;
  long consultasVersao_ = 0;
  long escritasCabecalho_ = 0;
  std::vector<long> escritasBloco_;  // by index

  // The update.
  bool modoAtualizacao_ = false;
  bool atualizado_ = false;  // reports the after-update version and date
  bool atualizacaoOk_ = false;
  long totalBlocos_ = 0;
  std::uint16_t somaEsperada_ = 0;
  std::vector<bool> recebido_;
  long quantosRecebidos_ = 0;  // of recebido_, true: counted as they come, asked after every block
  std::vector<std::uint16_t> somaBloco_;
  std::vector<std::uint8_t> imagem_;  // only with guardaImagem; grows with the blocks stored
  long proximoA_ = 0;                 // the block indices expected next
  long proximoB_ = 0;
};

}  // namespace zq417::sim
