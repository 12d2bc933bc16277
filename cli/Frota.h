// The printers of one `zq417 update` run and what is done to each: every one identified first,
// then, once the user has confirmed, those with a newer image updated (and, with --verify, looked
// for again). Two runners do it: the blocking driver, a thread per printer, for a serial port; the
// event loop, one thread for them all, for network printers. What each printer's report says is
// decided here, once for both.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Acompanhamento.h"
#include "Atualizar.h"
#include "Parada.h"
#include "Progresso.h"
#include "driver/Conducao.h"
#include "protocol/MaquinaIdentificacao.h"
#include "update/Transferencia.h"

namespace zq417::cli {

// --verify: the printer restarts with its new firmware after a good update. It is looked for
// again once a second (a restart takes a few seconds, and each look opens the link anew) until a
// minute has passed, far longer than any healthy restart.
inline constexpr std::chrono::milliseconds EsperaVoltaMaxima{60000};
inline constexpr std::chrono::milliseconds PausaEntreProcurasVolta{1000};

// The report of a printer called off by a request to stop before its entry packet.
inline constexpr std::string_view TextoInterrompida =
    "Interrompida antes de entrar em modo de atualização: a impressora não foi alterada.";

// Images are loaded, checked and prepared once per model, then shared read-only.
class ImagensCompartilhadas {
 public:
  explicit ImagensCompartilhadas(FonteImagem fonte) : fonte_(std::move(fonte)) {}
  ImagemParaEnvio operator()(const ModeloImpressora& modelo) {
    std::lock_guard trava(mutex_);
    auto it = cache_.find(modelo.Codigo);
    if (it == cache_.end()) it = cache_.emplace(modelo.Codigo, fonte_(modelo)).first;
    return it->second;
  }

 private:
  FonteImagem fonte_;
  std::mutex mutex_;
  std::map<int, ImagemParaEnvio> cache_;
};

// What each printer's report says, whichever runner reached it.
// It was identified: its model and firmware go in the report. True when it is to be updated;
// otherwise it is up to date, or the program has no usable image for it, and that is its end.
bool AnotaIdentificada(RelatorioImpressora& relatorio, const Identificacao& id);
// It ended before any transfer: not reached, not identified, called off.
void AnotaFim(RelatorioImpressora& relatorio, ResultadoComando resultado, std::string mensagem);
// It was never reached, or its update never began, because the run was told to stop.
void AnotaInterrompida(RelatorioImpressora& relatorio);
// Its transfer ended so, after `segundos`.
void AnotaTransferencia(RelatorioImpressora& relatorio, const Desfecho& desfecho, double segundos);
// After a good update it was looked for again: `depois` is the identification that found it, or
// null when it did not come back within EsperaVoltaMaxima.
void AnotaVerificacao(RelatorioImpressora& relatorio, const Identificacao* depois);
// What will be done to an identified printer: "ADDRESS: MODEL VERSION (DATE) -> VERSION (DATE)".
std::string Plano(const RelatorioImpressora& relatorio);

class Frota {
 public:
  virtual ~Frota() = default;
  // Identifies every printer. For each, true when it is to be updated; the others' reports are
  // complete.
  virtual std::vector<char> Identifica() = 0;
  // Updates the printers marked in `quais`, each over the link it was identified on, and with
  // `verificar` looks for each good one again. One printer's failure never stops another. Each
  // one's update begins and ends through `acompanhamento` (Inicia, Conclui).
  virtual void Atualiza(const std::vector<char>& quais, ImagensCompartilhadas& imagens,
                        Acompanhamento& acompanhamento, bool verificar) = 0;
  // Any thread, at a request to stop: no printer starts anything more, and those whose transfer
  // has not yet sent its entry packet are called off (outcome Cancelada); those past it finish,
  // and so does an identification under way, which is short. The runs then end as usual.
  virtual void Interrompe() = 0;

  // One per printer, in the order of the targets.
  std::vector<RelatorioImpressora> relatorios;
};

// The printers on the blocking driver: each on a thread of its own, at most `jobs` (0: all) at
// once. For a serial port. Every printer is offered what `oferta` says, the version and date of the
// image it would be sent.
std::unique_ptr<Frota> FrotaBloqueante(const std::vector<Destino>& destinos, int jobs,
                                       const OfertaFirmware& oferta);
// The printers on the event loop, on the calling thread: at most `jobs` (0: all) at once, and no
// more than the process has descriptors for; when targets must wait for descriptors, the run says
// so on standard error. For network printers.
std::unique_ptr<Frota> FrotaEventos(const std::vector<Destino>& destinos, int jobs,
                                    const OfertaFirmware& oferta);

}  // namespace zq417::cli
