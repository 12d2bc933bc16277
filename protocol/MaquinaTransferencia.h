// The firmware transfer as a machine: the version re-check, the update entry, the wait for the
// ready text, the header, one packet per block, the end packet, and the printer's two-byte reply to
// each, with every resend, restart and bound. The image is prepared before the run and shared
// read-only; the machine keeps only the packet being written.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "Catalogo.h"
#include "MaquinaProtocolo.h"
#include "Quadros.h"

namespace zq417 {

// The transfer's pauses and bounds. The pauses are the pacing the printer's update mode was made
// for: it has no flow control of its own, so each pause is the time the printer is given for the
// step before, and changing one changes what the printer sees on the wire.
namespace tempos {
using std::chrono::milliseconds;
// After the version re-check and after the update entry packet, before the reply is read: the same
// time the printer is given to answer a query during identification.
inline constexpr milliseconds PausaConsultaTransferencia{100};
// The printer erases its flash after the entry packet and cannot answer meanwhile: the first look
// for the ready text comes after the time the erase is given.
inline constexpr milliseconds PausaAntesPronto{5000};
// Between two reads that did not bring the ready text: short, so the header follows the ready text
// soon after it comes.
inline constexpr milliseconds PausaEntreLeiturasPronto{50};
// The wait for the ready text gives up after this long, twelve times the time the erase is given:
// without a bound a printer that never gets ready would hold the run for ever.
inline constexpr milliseconds EsperaProntoMaxima{60000};
// After every writing of the header, and after a header reply 15 02 before writing it again: the
// time the printer is given to take the header in.
inline constexpr milliseconds PausaCabecalho{250};
// Before every read of a block reply: the time the printer is given to store a block.
inline constexpr milliseconds PausaAntesLeituraBloco{50};
// After a read of a block reply that brought nothing: more time for a printer still busy.
inline constexpr milliseconds PausaLeituraVaziaBloco{250};
// Block replies 15 01, then 15 02 and 15 05, then 15 03 (restart from block 0, which the printer
// prepares as it prepared the first): the time the printer is given before the next writing.
inline constexpr milliseconds PausaReenvio01{200};
inline constexpr milliseconds PausaReenvio02e05{100};
inline constexpr milliseconds PausaReinicio{5000};
// After writing the end packet, before its reply is read: the time the printer is given to
// conclude.
inline constexpr milliseconds PausaFim{200};

// Reads of one block reply that may bring nothing before the printer counts as silent on a serial
// line (about 1.5 s in all); on the network one read already waits its bound for a late reply
// (LimiteRespostaRedeEmModo), and is final.
inline constexpr int LeiturasPorBloco = 5;
inline constexpr int LeiturasPorBlocoRede = 1;
// Bounds a healthy printer never meets: reaching one ends the transfer with its own message, where
// a faulty printer would otherwise keep it going for as long as it asks.
inline constexpr int MaxEscritasCabecalho = 20;  // header writings asked for by 15 02
inline constexpr int MaxReenviosBloco = 50;      // resends of one block (15 01, 15 02, 15 05)
inline constexpr int MaxReinicios = 10;          // restarts from block 0 (15 03) in one transfer
}  // namespace tempos

// Every way out of an update once it is asked for; the machine gives all but the two that come
// before it runs.
enum class ResultadoTransferencia {
  Cancelada,  // called off before the update entry: nothing said of an update
  // Before the machine: the image is missing or wrong, or the printer the user confirmed for is
  // no longer the one on the link. Nothing sent.
  ImagemInvalida,
  ImpressoraMudou,
  SemRespostaVersao,  // no answer to the version re-check
  // No answer to the update entry packet, which went whole: the printer may be erasing its
  // flash for an image, or may have heard nothing.
  SemRespostaEntrada,
  ProntoNaoVeio,          // the ready text never came (bound)
  CabecalhoRecusado,      // header 15 04
  CabecalhoSemResposta,   // header: no code and nothing read
  CabecalhoLimite,        // header 15 02 over and over (bound)
  ImpressoraNaoResponde,  // block: no reply
  BlocoRecusado1,         // block 15 04 after a 15 01 or 15 05
  BlocoRecusado2,         // block 15 04 after a 15 02
  BlocoRecusado3,         // block 15 04 with no resend before, or after a restart
  BlocoLimiteReenvios,    // one block resent over and over (bound)
  BlocoLimiteReinicios,   // restarted from block 0 over and over (bound)
  Sucesso,                // end 06 00
  FimRecusado,            // end 15 04
  FimSemMensagem,         // end: anything else
  ConexaoPerdida,         // the network link failed before the update entry: printer untouched
  ConexaoPerdidaEmModo,   // the network link failed after it: the printer waits in update mode
  // The network link failed after the entry packet went, before its answer: as SemRespostaEntrada.
  ConexaoPerdidaNaEntrada,
};

// The last refusal since the last acceptance that led to a resend or a restart: it chooses the
// message when the printer finally refuses a block with 15 04.
enum class UltimaRecusa {
  Nenhuma,        // none yet, or the last block was accepted: "[3]"
  Reenvio01ou05,  // 15 01 or 15 05: "[1]"
  Reenvio02,      // 15 02: "[2]"
  Reinicio,       // 15 03: "[3]"
};

// Which link the run goes over: a network read already waits its bound for a late reply, so one
// empty read of a block reply is final there.
enum class ViaLink { Serial, Rede };

namespace tempos {
// A pause of the transfer's pacing on the network, as this program paces it. There every pause is
// pacing alone: each read waits its own bound for the whole reply, so a pause changes when a packet
// leaves, never whether its reply is seen. The programs link protocol/Ritmo.cpp, which keeps every
// pause as it is; a build of the updater for end-to-end tests of the protocol's decisions links a
// definition of its own that shortens them (tests/apoio/RitmoCurto.cpp). On a serial line a pause
// is the time the printer is given before a read that ends at the first quiet, and no build
// changes it.
std::chrono::milliseconds PausaNaRede(std::chrono::milliseconds pausa);
}  // namespace tempos

class MaquinaTransferencia final : public MaquinaProtocolo {
 public:
  // `imagem`: prepared and checked against the catalogue. `dataImpr`: the date field the printer
  // reported when it was identified, which goes back to it in the update entry packet.
  MaquinaTransferencia(std::shared_ptr<const ImagemPreparada> imagem,
                       std::span<const std::uint8_t, TamDataImpr> dataImpr, ViaLink via);

  Acoes Trata(const Evento& evento) override;
  bool Concluiu() const override { return etapa_ == Etapa::Concluida; }

  // The printer has answered the update entry packet: from here on it waits for an image, and
  // every outcome ends the program.
  bool EmModoAtualizacao() const { return emModoAtualizacao_; }
  // Once it has ended.
  ResultadoTransferencia Resultado() const { return resultado_; }
  const std::string& MotivoFalhaLink() const { return motivoFalhaLink_; }  // LinkFalhou's words
  int Reenvios() const { return reenvios_; }    // block writings asked for again (15 01/02/05)
  int Reinicios() const { return reinicios_; }  // restarts from block 0 asked for (15 03)

 private:
  // Where the run stands, in the order it goes through; each waits for one event.
  enum class Etapa {
    Parada,
    ConsultaVersao,   // the version re-check is being written
    RespostaVersao,   // its reply is being read
    Entrada,          // the update entry packet is being written
    RespostaEntrada,  // its reply is being read
    EsperaPronto,     // reads until the ready text comes
    Cabecalho,
    RespostaCabecalho,
    Bloco,
    RespostaBloco,
    QuadroFim,  // the end packet is being written
    RespostaFim,
    Concluida,
  };

  // The stage waits for a write's end, or for a read's.
  bool Escrevendo() const;
  bool Lendo() const;
  static const char* NomeDa(Etapa etapa);

  Acoes Inicia();
  Acoes Escreveu();
  Acoes Leu(const Evento& leitura);
  Acoes LeuVersao(const Evento& leitura);
  Acoes LeuEntrada(const Evento& leitura);
  Acoes LeuPronto(const Evento& leitura);
  Acoes LeuCabecalho(const Evento& leitura);
  Acoes LeuBloco(const Evento& leitura);
  Acoes LeuFim(const Evento& leitura);
  Acoes Cancela();
  Acoes FalhaLink(std::string_view motivo);
  // `pausa` as a step, paced for this run's link.
  Passo Pausa(std::chrono::milliseconds pausa) const;

  // Block `indice_`: announced, built and written; after the last, the end packet.
  Acoes EnviaBloco();
  // The block's packet as it stands, once more, unless its resends have reached their bound.
  Acoes EscreveBloco();
  Acoes Conclui(ResultadoTransferencia resultado);

  std::shared_ptr<const ImagemPreparada> imagem_;  // held until the run ends
  std::array<std::uint8_t, TamDataImpr> dataImpr_;
  ViaLink via_;
  std::array<std::uint8_t, TamQuadroBloco> quadro_{};  // the packet being written

  Etapa etapa_ = Etapa::Parada;
  bool emModoAtualizacao_ = false;
  Instante prazoPronto_{};
  int escritasCabecalho_ = 0;
  std::int32_t indice_ = 0;  // the block being sent
  int reenviosBloco_ = 0;    // writings of this block's packet asked for again since it was built
  int leiturasRestantes_ = 0;
  UltimaRecusa EstadoReenvio_ = UltimaRecusa::Nenhuma;
  int reenvios_ = 0;
  int reinicios_ = 0;
  ResultadoTransferencia resultado_ = ResultadoTransferencia::Cancelada;
  std::string motivoFalhaLink_;
};

}  // namespace zq417
