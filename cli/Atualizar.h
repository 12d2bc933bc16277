// zq417 update: identify one printer or many, say what will be done, confirm, and run the
// transfers in parallel, each over its own link (cli/Frota.h).
#pragma once

#include <string>
#include <vector>

#include "Alvo.h"
#include "update/Imagens.h"
#include "visit/MaquinaVisita.h"

namespace zq417::cli {

struct OpcoesAtualizar {
  std::vector<Destino> destinos;
  bool sim = false;  // --yes: no question asked
  int jobs = 0;      // printers under way at once; 0: every one, as far as descriptors go
  bool verificar = false;
  bool json = false;
  bool permiteAntiga = false;  // --allow-older: a kit's image older than the built-in one is sent
  bool planejar = false;       // --check: identify, say what would be done, send nothing more
  bool progressoJson = false;  // --progress-json: events on standard output, no bars
  bool quieto = false;         // --quiet: only the recap and the errors
  int passoProgresso = 10;     // a block event every this many percent
};

// What every visit of a run is asked for, apart from its target (OpcoesPara adds it).
OpcoesVisita OpcoesDasVisitas(const OpcoesAtualizar& opcoes, const FirmwareDisponivel& firmware);

// Runs the whole command and returns its exit code. With `planejar` (--check) every printer is
// identified and its plan told ("update", "current", or why neither), and nothing more is sent; the
// exit code is then the most serious a plan can show: 2 for a printer not reached or not
// identified, 65 for one without a usable image, otherwise 0.
int Atualizar(const OpcoesAtualizar& opcoes);

// `update --serial auto --loop`: a bench of printers plugged in one after another over USB. Each is
// identified, updated when the image is newer and checked after its restart (as --verify does), and
// gets its result line; then the next. Ctrl-C ends it once the printer in progress is done, with
// the summary. `opcoes.destinos` is not used. The exit code is the most serious one seen.
int AtualizarEmBancada(const OpcoesAtualizar& opcoes);

}  // namespace zq417::cli
