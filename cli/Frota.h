// The printers of one `zq417 update` run, each a visit (visit/MaquinaVisita.h): every one reached
// and identified first, then, once the user has answered, those with a newer image updated (and
// looked for again with --verify). Two drivers carry the visits out, and decide nothing about a
// printer: the blocking one, a thread per printer, for a serial port; the event loop, one thread
// for them all (one per core for a fleet too large for one), for network printers.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "printer/ConducaoVisita.h"
#include "printer/Impressora.h"
#include "update/Transferencia.h"
#include "visit/MaquinaVisita.h"

namespace zq417::cli {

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

class Frota {
 public:
  virtual ~Frota() = default;
  // Each visit from its start until it waits for the user's answer or has concluded.
  virtual void Identifica() = 0;
  // The user's answer to every visit that waits for one, then each of them to its conclusion. One
  // printer's failure never stops another.
  virtual void Atualiza(bool sim) = 0;
  // Any thread, at a request to stop: every visit that has not yet sent its entry packet is called
  // off (an identification under way finishes first, which is short); those past it finish. The
  // runs then end as usual.
  virtual void Interrompe() = 0;

  // One per printer, in the order of the targets.
  std::vector<std::unique_ptr<MaquinaVisita>> visitas;
};

// What every visit of a run is asked for (OpcoesVisita), apart from its target.
// The visits on the blocking driver: each on a thread of its own, at most `jobs` (0: all) at once.
// For a serial port. `fonte` gives the images; `frente` hears what each visit tells (any thread).
std::unique_ptr<Frota> FrotaBloqueante(const std::vector<Destino>& destinos, int jobs,
                                       const OpcoesVisita& opcoes, FonteImagem fonte,
                                       FrenteVisita& frente);
// The visits on event loops: at most `jobs` (0: all) at once, and no more than the process has
// descriptors for; when targets must wait for descriptors, the run says so on standard error. For
// network printers. `lacos`: how many loops, each on a thread of its own and each printer on one
// of them for the whole run; 0 lets the fleet decide: one on the calling thread for up to a few
// hundred printers at once, else one per core. `frente` hears each printer from its loop's thread.
std::unique_ptr<Frota> FrotaEventos(const std::vector<Destino>& destinos, int jobs,
                                    const OpcoesVisita& opcoes, FonteImagem fonte,
                                    FrenteVisita& frente, std::size_t lacos = 0);

// The options of the visit to `destino`: `opcoes`, with its target.
OpcoesVisita OpcoesPara(const OpcoesVisita& opcoes, const Destino& destino);

}  // namespace zq417::cli
