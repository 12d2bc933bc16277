// What a visit (visit/MaquinaVisita.h) takes to update a printer: the image to send, chosen and
// prepared, the transfer machine for that printer and image, and how a run of it ended in the
// user's words.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Desfechos.h"
#include "Imagens.h"
#include "ProcedenciaImagem.h"
#include "common/Relogio.h"
#include "driver/Conducao.h"
#include "link/PrinterLink.h"
#include "protocol/Catalogo.h"
#include "protocol/MaquinaIdentificacao.h"
#include "protocol/MaquinaTransferencia.h"

namespace zq417 {

// How a transfer ended: the outcome and the words for the user.
struct Desfecho {
  ResultadoTransferencia resultado = ResultadoTransferencia::Cancelada;
  std::string texto;    // what the user is told; empty: no message
  std::string detalhe;  // the system's words for a lost connection, for a log or a terminal
  int reenvios = 0;     // block writings the printer asked for again (15 01, 15 02, 15 05)
  int reinicios = 0;    // restarts from block 0 it asked for (15 03)
  const DescricaoResultado& Descricao() const { return Descreve(resultado); }
};

// The image to send: prepared once, shared read-only by every transfer of that model.
struct ImagemParaEnvio {
  std::shared_ptr<const ImagemPreparada> preparada;
  std::string erro;                 // why there is none, in the user's words
  ProcedenciaImagem procedencia{};  // where it came from, when there is one
};
using FonteImagem = std::function<ImagemParaEnvio(const ModeloImpressora&)>;
// The image chosen for the model in `disponivel` (EscolheFirmware), prepared: the very bytes that
// were checked when it was chosen.
FonteImagem FonteDe(std::shared_ptr<const FirmwareDisponivel> disponivel);

// The transfer machine for that printer and image, over a link of the given kind: the update entry
// carries the date field the printer reported.
MaquinaTransferencia NovaTransferencia(std::shared_ptr<const ImagemPreparada> imagem,
                                       const Identificacao& id, ViaLink via);
// How a run of the machine ended, in the user's words.
Desfecho DesfechoDe(const MaquinaTransferencia& maquina);

}  // namespace zq417
