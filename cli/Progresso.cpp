/*
 * Draws the progress of printer updates from a table of per-printer states, shared under one mutex
 * between the calling threads and a background thread. An event about a printer changes its state
 * and ends in Desenha, which picks the per-printer view or the one-line view. Escreve puts lasting
 * lines where the view stood and relies on the Desenha that follows to bring the view back.
 * Nothing is drawn in place before Comeca, which also starts Vigia; Fecha stops that thread and
 * draws once more. The mutex is not recursive, so the private helpers expect it to be held
 * already.
 */
#include "Progresso.h"

#include <algorithm>

#include "Tela.h"
#include "common/Sistema.h"

namespace zq417::cli {

namespace {

// Seconds are cut, not rounded, and minutes do not roll over into hours: 3725 s gives "62:05".
std::string MinSeg(std::chrono::steady_clock::duration d) {
  const long s = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
  char texto[32];
  std::snprintf(texto, sizeof texto, "%ld:%02ld", s / 60, s % 60);
  return texto;
}

// `n` and the word, singular or plural.
std::string Conta(int n, const char* um, const char* varios) {
  return std::to_string(n) + " " + (n == 1 ? um : varios);
}

// How often the view's clock is redrawn and stopped transfers looked for.
constexpr std::chrono::milliseconds IntervaloVigia{250};
// The one-line view of a fleet is drawn at most this often: thousands of printers each moving a
// block every 50 ms would otherwise redraw it, and count every printer's phase, a hundred thousand
// times a second.
constexpr std::chrono::milliseconds IntervaloResumo{100};

}  // namespace

// What the output can do is asked once and fixed for the object's life, while its width is asked
// again whenever something is drawn.
Progresso::Progresso(std::FILE* saida)
    : saida_(saida), terminal_(EhTerminal(saida)), sequencias_(TerminalApagaLinha(saida)) {}

Progresso::~Progresso() {
  Fecha();
}

std::string Progresso::Barra(double fracao, int largura) {
  // The cast cuts downwards, so 0.99 of 20 gives 19 marks and the bar is full only at 1. The clamp
  // keeps both string lengths from going negative when `fracao` lies outside 0 to 1.
  const int cheios = std::clamp(static_cast<int>(fracao * largura), 0, largura);
  return "[" + std::string(static_cast<std::size_t>(cheios), '#') +
         std::string(static_cast<std::size_t>(largura - cheios), '-') + "]";
}

void Progresso::Comeca(int quantas) {
  std::lock_guard trava(mutex_);
  if (comecou_) return;
  comecou_ = true;
  quantas_ = quantas;
  inicio_ = Clock::now();
  // The new thread waits for the mutex until this method returns, so it starts with the fields
  // above already set.
  vigia_ = std::thread([this] { Vigia(); });
}

int Progresso::Inicia(const std::string& alvo) {
  std::lock_guard trava(mutex_);
  const auto agora = Clock::now();
  impressoras_.push_back({alvo, Fase::Iniciando, 0, 0, agora, agora, false});
  coluna_ = std::max(coluna_, Caracteres(alvo));
  // A printer beyond the announced count raises it, which keeps the waiting count in Resumo from
  // going below zero.
  quantas_ = std::max(quantas_, static_cast<int>(impressoras_.size()));
  Desenha();
  // Printers are appended and not removed, so this index stays good for the later calls.
  return static_cast<int>(impressoras_.size()) - 1;
}

// Every call counts as progress, even when the phase stays the same, as it does for each block:
// the stall timer restarts and a new stall may be told. A number out of range makes at() throw
// before anything changes, which is why callers can index directly afterwards.
void Progresso::Passa(int impressora, Fase fase) {
  Estado& e = impressoras_.at(static_cast<std::size_t>(impressora));
  e.fase = fase;
  e.desdeAvanco = Clock::now();
  e.avisouParada = false;
}

void Progresso::Apagando(int impressora) {
  std::lock_guard trava(mutex_);
  Passa(impressora, Fase::Apagando);
  if (!terminal_) Escreve(impressoras_[impressora].alvo + ": apagando a memória…\n");
  Desenha();
}

void Progresso::Pronta(int impressora, int total) {
  std::lock_guard trava(mutex_);
  Passa(impressora, Fase::Enviando);
  impressoras_[impressora].total = total;
  impressoras_[impressora].bloco = 0;
  Desenha();
}

void Progresso::Bloco(int impressora, int bloco) {
  std::lock_guard trava(mutex_);
  Estado& e = impressoras_.at(static_cast<std::size_t>(impressora));
  // Worked out before `bloco` is overwritten below. With 200 blocks, going from 19 to 20 moves the
  // tenth from 0 to 1 and prints a line, while 20 to 21 does not. A total of zero gives 0 instead
  // of a division by zero.
  const int decimoAntes = e.total > 0 ? e.bloco * 10 / e.total : 0;
  Passa(impressora, Fase::Enviando);
  e.bloco = bloco;
  const int decimo = e.total > 0 ? bloco * 10 / e.total : 0;
  // Without a terminal, a line at each tenth of the way (and at the start, again after a
  // restart).
  if (!terminal_ && (bloco == 0 || decimo != decimoAntes))
    Escreve(Corta(LinhaDe(e, Clock::now()), LarguraDe(saida_)) + "\n");
  Desenha();
}

void Progresso::Enviados(int impressora) {
  std::lock_guard trava(mutex_);
  Estado& e = impressoras_.at(static_cast<std::size_t>(impressora));
  // The phase stays Enviando, now with a full bar, until Verificando or Conclui changes it.
  e.bloco = e.total;
  e.desdeAvanco = Clock::now();
  Desenha();
}

void Progresso::Verificando(int impressora) {
  std::lock_guard trava(mutex_);
  Passa(impressora, Fase::Verificando);
  Desenha();
}

void Progresso::Conclui(int impressora, bool sucesso, const std::string& linha) {
  std::lock_guard trava(mutex_);
  // The time stamped here is the end that LinhaDe measures to, so the duration of a finished
  // printer stops growing.
  Passa(impressora, sucesso ? Fase::Concluida : Fase::Falhou);
  if (!sucesso) Escreve(Quebrado(linha, LarguraDe(saida_) - 1, "", "    "));
  Desenha();
}

void Progresso::Aviso(const std::string& linha) {
  std::lock_guard trava(mutex_);
  Escreve(Quebrado(linha, LarguraDe(saida_) - 1, "", "  "));
  Desenha();
}

void Progresso::Fecha() {
  {
    // The inner block releases the mutex before the join: Vigia needs it to wake and see
    // `fechado_`, so joining with it held would deadlock.
    std::lock_guard trava(mutex_);
    // A repeated call, such as the destructor's after an explicit Fecha, ends here. So does one
    // without Comeca, when there is no thread to stop.
    if (fechado_ || !comecou_) {
      fechado_ = true;
      return;
    }
    fechado_ = true;
  }
  acorda_.notify_all();
  if (vigia_.joinable()) vigia_.join();
  std::lock_guard trava(mutex_);
  if (!terminal_) return;
  // The last drawing: every printer's outcome counted, no time left.
  Desenha(true);
  // The per-printer view already ends its lines with a line feed. The one-line view leaves the
  // cursor on its line, so it needs one here.
  if (quantas_ > VistaPorImpressora || !sequencias_) std::fputc('\n', saida_);
  std::fflush(saida_);
}

// --- Drawing ------------------------------------------------------------------------------------

double Progresso::Fracao(const Estado& e) const {
  // A failed printer counts as whole, so the run reaches 100% once all have ended, whatever the
  // outcome.
  switch (e.fase) {
    case Fase::Concluida:
    case Fase::Falhou:
    case Fase::Verificando:
      return 1;
    case Fase::Enviando:
      return e.total > 0 ? static_cast<double>(e.bloco) / e.total : 0;
    default:
      return 0;
  }
}

// The padding cannot go below zero, because Inicia has raised `coluna_` to at least the length of
// this name.
std::string Progresso::LinhaDe(const Estado& e, Clock::time_point agora) const {
  // The printers' names in a column of their own.
  std::string linha = e.alvo + std::string(coluna_ - Caracteres(e.alvo) + 1, ' ');
  switch (e.fase) {
    case Fase::Iniciando:
      return linha + "iniciando…";
    case Fase::Apagando:
      return linha + "apagando a memória… " + MinSeg(agora - e.desdeAvanco);
    case Fase::Enviando: {
      linha += Barra(Fracao(e), 20) + " bloco " + std::to_string(e.bloco) + " de " +
               std::to_string(e.total) + "  " + std::to_string(static_cast<int>(Fracao(e) * 100)) +
               "%  " + MinSeg(agora - e.inicio);
      if (agora - e.desdeAvanco >= SemAvanco)
        linha += "  parada há " + MinSeg(agora - e.desdeAvanco);
      return linha;
    }
    case Fase::Verificando:
      return linha + "aguardando o reinício…";
    case Fase::Concluida:
      return linha + "concluída em " + MinSeg(e.desdeAvanco - e.inicio);
    case Fase::Falhou:
      return linha + "FALHOU";
  }
  return linha;
}

std::string Progresso::Resumo(Clock::time_point agora, bool final) const {
  // Indexed by the value of Fase, so the size must follow the enum: a seventh phase would write
  // past the end.
  int fase[6] = {};
  double soma = 0;
  for (const Estado& e : impressoras_) {
    ++fase[static_cast<int>(e.fase)];
    soma += Fracao(e);
  }
  const int feitas = fase[static_cast<int>(Fase::Concluida)] + fase[static_cast<int>(Fase::Falhou)];
  const int aguardando = quantas_ - static_cast<int>(impressoras_.size());
  std::string linha = std::to_string(feitas) + "/" + std::to_string(quantas_) + " concluídas";
  const auto parte = [&](int n, const char* um, const char* varios) {
    if (n > 0) linha += ", " + Conta(n, um, varios);
  };
  parte(fase[static_cast<int>(Fase::Falhou)], "falhou", "falharam");
  parte(fase[static_cast<int>(Fase::Enviando)], "enviando", "enviando");
  parte(fase[static_cast<int>(Fase::Apagando)], "apagando", "apagando");
  parte(fase[static_cast<int>(Fase::Iniciando)], "iniciando", "iniciando");
  parte(fase[static_cast<int>(Fase::Verificando)], "verificando", "verificando");
  parte(aguardando, "aguardando", "aguardando");
  const double fracao = quantas_ > 0 ? soma / quantas_ : 0;
  const auto decorrido = agora - inicio_;
  linha += "  " + Barra(fracao, 20) + " " + std::to_string(static_cast<int>(fracao * 100)) + "%  " +
           MinSeg(decorrido);
  // Supposes the rest goes at the average pace so far: 60 s spent at 0.25 leaves 60 × 3 = 180 s,
  // shown as "3:00". The bounds keep out a division by zero and a pointless "0:00".
  if (!final && fracao > 0 && fracao < 1)
    linha +=
        ", falta " +
        MinSeg(std::chrono::duration_cast<Clock::duration>(decorrido * ((1 - fracao) / fracao)));
  return linha;
}

void Progresso::Desenha(bool final) {
  if (!terminal_ || !comecou_ || (fechado_ && !final)) return;
  const std::size_t largura = LarguraDe(saida_) - 1;  // the last column would wrap the line
  const auto agora = Clock::now();
  std::string texto;
  if (quantas_ <= VistaPorImpressora && sequencias_) {
    // Climbs back over the last drawing. This holds only while each printer takes exactly one row,
    // which the cut to `largura` ensures.
    if (desenhadas_ > 0) texto += "\x1b[" + std::to_string(desenhadas_) + "A";
    for (const Estado& e : impressoras_)
      texto += "\r" + Corta(LinhaDe(e, agora), largura) + "\x1b[K\n";
    desenhadas_ = static_cast<int>(impressoras_.size());
  } else {
    // The final drawing is exempt, so the last counts appear even within 100 ms of the previous
    // drawing.
    if (!final && agora - desenhou_ < IntervaloResumo) return;
    desenhou_ = agora;
    const std::string linha = Corta(Resumo(agora, final), largura);
    texto = "\r" + linha;
    const std::size_t tamanho = Caracteres(linha);
    if (sequencias_)
      texto += "\x1b[K";
    else if (tamanho < ultimoTamanho_)
      texto.append(ultimoTamanho_ - tamanho, ' ');
    // Kept so that a shorter line can blank the old tail: 52 characters after 60 get 8 blanks.
    ultimoTamanho_ = tamanho;
  }
  std::fputs(texto.c_str(), saida_);
  std::fflush(saida_);
}

void Progresso::Escreve(const std::string& linhas) {
  if (linhas.empty()) return;
  if (!terminal_ || !comecou_ || fechado_) {
    std::fputs(linhas.c_str(), saida_);
    std::fflush(saida_);
    return;
  }
  std::string texto;
  if (quantas_ <= VistaPorImpressora && sequencias_) {
    // Over the view, which is drawn again below.
    if (desenhadas_ > 0) texto += "\x1b[" + std::to_string(desenhadas_) + "A";
    // The rows written here must stay, so the next drawing starts at the cursor instead of
    // climbing over them. It also covers whatever rows of the old view remain below.
    desenhadas_ = 0;
    std::size_t inicio = 0;
    while (inicio < linhas.size()) {
      const std::size_t fim = linhas.find('\n', inicio);
      texto += "\r" + linhas.substr(inicio, fim - inicio) + "\x1b[K\n";
      // Text without a last line feed gives npos: substr takes all that is left and the loop ends.
      inicio = fim == std::string::npos ? linhas.size() : fim + 1;
    }
  } else {
    // Over the one line, erased or padded with blanks over what it left.
    texto = "\r" + linhas.substr(0, linhas.find('\n'));
    if (sequencias_) {
      texto += "\x1b[K";
    } else {
      // One less for the "\r", which takes no column.
      const std::size_t tamanho = Caracteres(texto) - 1;
      if (tamanho < ultimoTamanho_) texto.append(ultimoTamanho_ - tamanho, ' ');
    }
    texto += "\n";
    if (const std::size_t fim = linhas.find('\n'); fim != std::string::npos)
      texto += linhas.substr(fim + 1);
    ultimoTamanho_ = 0;
    desenhou_ = {};  // the view, gone under these lines, comes back below them at once
  }
  std::fputs(texto.c_str(), saida_);
  std::fflush(saida_);
}

// While the updates run: the clock and the time left move, and a transfer that has not moved for
// SemAvanco is told once above the view (again if it moves and stops again).
void Progresso::Vigia() {
  std::unique_lock trava(mutex_);
  while (!fechado_) {
    // Waiting releases the mutex and lets events in. An early wake-up merely redraws sooner, so no
    // predicate is needed, but `fechado_` may have changed meanwhile and is checked again.
    acorda_.wait_for(trava, IntervaloVigia);
    if (fechado_) break;
    const auto agora = Clock::now();
    for (Estado& e : impressoras_) {
      // `avisouParada` keeps the following rounds from repeating the message, until Passa clears
      // it.
      if (e.fase != Fase::Enviando || e.avisouParada || agora - e.desdeAvanco < SemAvanco) continue;
      e.avisouParada = true;
      Escreve(Quebrado(
          e.alvo + ": sem avanço no bloco " + std::to_string(e.bloco) + " há " +
              std::to_string(
                  std::chrono::duration_cast<std::chrono::seconds>(agora - e.desdeAvanco).count()) +
              " s.",
          LarguraDe(saida_) - 1, "", "    "));
    }
    Desenha();
  }
}

}  // namespace zq417::cli
