// The firmware transfer: from the user's confirmation to the printer's last reply, over one
// printer link. No window here: the front end (the window, the command line) is an observer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Catalogo.h"
#include "Identificacao.h"
#include "PrinterLink.h"
#include "Relogio.h"

namespace zq417 {

// Every way out of a transfer.
enum class ResultadoTransferencia {
  Cancelada,              // "Não" at the confirmation: nothing sent
  ImagemInvalida,         // the image is missing or wrong: nothing sent
  SemRespostaVersao,      // no answer to the version re-check
  SemRespostaEntrada,     // no answer to the update entry packet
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
};

enum class IconeMensagem { Erro, Informacao };

// What the user is told, and whether the program ends afterwards.
struct DescricaoResultado {
  std::string_view texto;  // empty: no message
  std::string_view titulo;
  IconeMensagem icone;
  bool termina;            // the application ends (every outcome past the entry step)
  bool emModoAtualizacao;  // the printer was switched into update mode and not updated
};
const DescricaoResultado& Descreve(ResultadoTransferencia resultado);

// What the transfer asks of its front end, in the order it asks.
class ObservadorTransferencia {
 public:
  virtual ~ObservadorTransferencia() = default;
  // "Confirma atualização?" with Sim and Não; true for Sim.
  virtual bool Confirma() = 0;
  // Stops detection: no worker may use the link from here on.
  virtual void EncerraDeteccao() = 0;
  virtual void Mensagem(std::string_view texto, std::string_view titulo, IconeMensagem icone) = 0;
  // The printer is in update mode: no closing from here on, "Atualizar" off, "Aguarde..." shown.
  virtual void PreparaJanela() {}
  // The printer is ready: the progress goes from 0 to `maximo` - 1.
  virtual void MostraProgresso(int /*maximo*/) {}
  // Before each block's first writing (and block 0 after a restart).
  virtual void Progresso(int /*posicao*/) {}
  // Once per block, after Progresso: run the front end's pending events.
  virtual void ProcessaEventos() {}
  virtual void EscondeProgresso() {}
  // The transfer is over past its entry step: the application ends.
  virtual void Termina() {}
};

// The image to send: prepared once, shared read-only by every transfer of that model.
struct ImagemParaEnvio {
  std::shared_ptr<const ImagemPreparada> Preparada;
  std::string Erro;  // why there is none, in the user's words
};
using FonteImagem = std::function<ImagemParaEnvio(const ModeloImpressora&)>;
// Loads <code>.bin from `pasta`, checks its length and sum against the catalogue, prepares it.
FonteImagem FonteDaPasta(std::filesystem::path pasta);

class Transferencia {
 public:
  Transferencia(PrinterLink& link, Relogio& relogio, ObservadorTransferencia& observador,
                FonteImagem fonte);

  // Runs one transfer for the printer that `id` last identified. The results are read after
  // detection has been stopped. An ErroSocket from the link passes through.
  ResultadoTransferencia Executa(const Identificacao& id);

  // What the printer asked for during the last run.
  int Reenvios() const { return reenvios_; }
  int Reinicios() const { return reinicios_; }
  // The printer has received the update entry packet and answered it.
  bool EmModoAtualizacao() const { return emModoAtualizacao_; }

 private:
  ResultadoTransferencia Blocos(const ImagemPreparada& imagem);
  ResultadoTransferencia Finaliza(ResultadoTransferencia resultado);
  void Envia(int tamanho);
  int Le();

  PrinterLink& link_;
  Relogio& relogio_;
  ObservadorTransferencia& observador_;
  FonteImagem fonte_;
  std::shared_ptr<const ImagemPreparada> imagem_;  // held from the check to every end
  int reenvios_ = 0;
  int reinicios_ = 0;
  bool emModoAtualizacao_ = false;
};

}  // namespace zq417
