// The firmware transfer: from the user's confirmation to the printer's last reply, over one
// printer link. No window here: the front end (the window, the command line) is an observer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Desfechos.h"
#include "common/Relogio.h"
#include "ident/Identificacao.h"
#include "link/PrinterLink.h"
#include "protocol/Catalogo.h"
#include "protocol/MaquinaTransferencia.h"

namespace zq417 {

// How a transfer ended: the outcome and the words for the user.
struct Desfecho {
  ResultadoTransferencia Resultado = ResultadoTransferencia::Cancelada;
  std::string Texto;    // what the user is told; empty: no message
  std::string Detalhe;  // the system's words for a lost connection, for a log or a terminal
  int Reenvios = 0;     // block writings the printer asked for again (15 01, 15 02, 15 05)
  int Reinicios = 0;    // restarts from block 0 it asked for (15 03)
  const DescricaoResultado& Descricao() const { return Descreve(Resultado); }
};

// What the transfer tells its front end as it goes, in this order. Called on the thread that runs
// the transfer.
class ObservadorTransferencia {
 public:
  virtual ~ObservadorTransferencia() = default;
  // The printer is in update mode: no closing from here on, "Atualizar" off, "Aguarde..." shown.
  virtual void PreparaJanela() {}
  // The printer is ready: the progress goes from 0 to `maximo` - 1.
  virtual void MostraProgresso(int /*maximo*/) {}
  // Before each block's first writing (and block 0 after a restart).
  virtual void Progresso(int /*posicao*/) {}
  virtual void EscondeProgresso() {}
};

// Calling a transfer off from another thread, which is possible only until the update entry packet
// is written: before it the printer has heard nothing of an update; from it on the printer waits
// for its image, and only the protocol's own outcomes may end the transfer.
class Cancelamento {
 public:
  // Any thread. True when the transfer will stop before writing the entry packet; false once it
  // has written it (or is about to).
  bool Pede() {
    int livre = Livre;
    return estado_.compare_exchange_strong(livre, Cancelada) || livre == Cancelada;
  }
  // The transfer, just before the entry packet: true when it may write it; no request counts after.
  bool Compromete() {
    int livre = Livre;
    return estado_.compare_exchange_strong(livre, Comprometida);
  }
  bool Pedido() const { return estado_.load() == Cancelada; }

 private:
  static constexpr int Livre = 0, Comprometida = 1, Cancelada = 2;
  std::atomic<int> estado_{Livre};
};

// The image to send: prepared once, shared read-only by every transfer of that model.
struct ImagemParaEnvio {
  std::shared_ptr<const ImagemPreparada> Preparada;
  std::string Erro;  // why there is none, in the user's words
};
using FonteImagem = std::function<ImagemParaEnvio(const ModeloImpressora&)>;
// Loads <code>.bin from the first of the folders that holds it, checks its length and sum against
// the catalogue, prepares it.
FonteImagem FonteDasPastas(std::vector<std::filesystem::path> pastas);
inline FonteImagem FonteDaPasta(std::filesystem::path pasta) {
  return FonteDasPastas({std::move(pasta)});
}

class Transferencia {
 public:
  Transferencia(PrinterLink& link, Relogio& relogio, ObservadorTransferencia& observador,
                FonteImagem fonte);

  // Runs one transfer, from the image check to the printer's last reply, for the printer that
  // `id` last identified. The user has confirmed and no detection uses the link. Every way out is
  // an outcome, a failing network link included; the front end tells the user and, when the
  // outcome says so, ends the application.
  // `cancelamento`, when given, may call the run off until the entry packet (outcome Cancelada).
  Desfecho Executa(const Identificacao& id, Cancelamento* cancelamento = nullptr);

  // The printer has received the update entry packet and answered it.
  bool EmModoAtualizacao() const { return emModoAtualizacao_; }

 private:
  Desfecho Passos(const Identificacao& id, Cancelamento* cancelamento);
  ResultadoTransferencia Blocos(const ImagemPreparada& imagem);
  Desfecho Finaliza(ResultadoTransferencia resultado);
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
