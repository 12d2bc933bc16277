// zq417 update: identify one printer or many, say what will be done, confirm, and run the
// transfers in parallel, each over its own link (cli/Frota.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Alvo.h"
#include "update/Desfechos.h"
#include "update/ProcedenciaImagem.h"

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
  int passoProgresso = 10;     // a block event every this many percent
};

// What became of one printer: a row of the summary, an object of the JSON output.
struct RelatorioImpressora {
  std::string alvo;
  std::string modelo;
  int codigo = 0;
  std::string versaoAntes, dataAntes;
  std::string versaoNova, dataNova;  // of the image offered, which an update sends
  ResultadoComando resultado = ResultadoComando::NaoIdentificada;  // every way through sets it
  std::string mensagem;
  double segundos = 0;
  int reenvios = 0, reinicios = 0;
  std::optional<bool> verificada;
  std::optional<std::string> dataVerificada;  // the date it gave when it came back
  std::optional<ProcedenciaImagem> imagem;    // the image its transfer took
  bool iniciada = false;                      // its update began (the "started" event went)
  std::optional<std::string> erroHistorico;   // its line could not be written to the history: why
  int Saida() const { return Descreve(resultado).saida; }
  // It heard the update entry: from there on it took, or waits for, its image.
  bool EntrouEmModoAtualizacao() const {
    return resultado == ResultadoComando::Atualizada ||
           resultado == ResultadoComando::FalhouEmModoAtualizacao ||
           resultado == ResultadoComando::VerificacaoFalhou;
  }
};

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
