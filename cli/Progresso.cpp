#include "Progresso.h"

#include "common/Sistema.h"

namespace zq417::cli {

namespace {

std::string MinSeg(std::chrono::steady_clock::duration d) {
  const long s = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
  char texto[32];
  std::snprintf(texto, sizeof texto, "%ld:%02ld", s / 60, s % 60);
  return texto;
}

}  // namespace

Progresso::Progresso(std::FILE* saida)
    : saida_(saida), terminal_(EhTerminal(saida)), apagaLinha_(TerminalApagaLinha(saida)) {}

std::string Progresso::Linha(int feitos, int total, std::chrono::steady_clock::duration decorrido) {
  constexpr int largura = 20;
  const int cheios = total > 0 ? feitos * largura / total : 0;
  const int porcento = total > 0 ? feitos * 100 / total : 0;
  std::string linha(1, '[');
  linha.append(static_cast<std::size_t>(cheios), '#');
  linha.append(static_cast<std::size_t>(largura - cheios), '-');
  linha += "] bloco " + std::to_string(feitos) + " de " + std::to_string(total) + "  " +
           std::to_string(porcento) + "%  " + MinSeg(decorrido) + " decorrido";
  if (feitos > 0 && feitos < total)
    linha += ", " + MinSeg(decorrido * (total - feitos) / feitos) + " restante";
  return linha;
}

int Progresso::Inicia(const std::string& alvo, int total) {
  std::lock_guard trava(mutex_);
  impressoras_.push_back({alvo, total, 0, -1, false, std::chrono::steady_clock::now()});
  return static_cast<int>(impressoras_.size()) - 1;
}

void Progresso::Bloco(int impressora, int posicao) {
  std::lock_guard trava(mutex_);
  Estado& e = impressoras_[impressora];
  e.feitos = posicao;
  if (!terminal_) {
    const int decimo = e.total > 0 ? posicao * 10 / e.total : 0;
    if (decimo != e.ultimoDecimo) {
      e.ultimoDecimo = decimo;
      std::fprintf(saida_, "%s: %s\n", e.alvo.c_str(),
                   Linha(posicao, e.total, std::chrono::steady_clock::now() - e.inicio).c_str());
    }
    return;
  }
  Desenha(false);
}

void Progresso::Conclui(int impressora) {
  std::lock_guard trava(mutex_);
  Estado& e = impressoras_[impressora];
  e.feitos = e.total;
  e.concluida = true;
  if (terminal_) Desenha(true);
}

void Progresso::Fecha() {
  std::lock_guard trava(mutex_);
  if (terminal_ && !impressoras_.empty()) std::fputc('\n', saida_);
  std::fflush(saida_);
}

void Progresso::Aviso(const std::string& linha) {
  std::lock_guard trava(mutex_);
  if (!terminal_ || ultimoTamanho_ == 0) {
    std::fprintf(saida_, "%s\n", linha.c_str());
  } else {
    // Over the bar: erased to its end, or padded with blanks over what the bar left.
    std::string texto = "\r" + linha;
    if (apagaLinha_)
      texto += "\x1b[K";
    else if (linha.size() < ultimoTamanho_)
      texto.append(ultimoTamanho_ - linha.size(), ' ');
    std::fprintf(saida_, "%s\n", texto.c_str());
    ultimoTamanho_ = 0;
    if (!impressoras_.empty()) Desenha(true);
  }
  std::fflush(saida_);
}

// One line for all printers: the blocks of every transfer added up.
void Progresso::Desenha(bool forcar) {
  const auto agora = std::chrono::steady_clock::now();
  if (!forcar && agora - ultimoDesenho_ < std::chrono::milliseconds(100)) return;
  ultimoDesenho_ = agora;
  int feitos = 0, total = 0, concluidas = 0;
  for (const Estado& e : impressoras_) {
    feitos += e.feitos;
    total += e.total;
    concluidas += e.concluida ? 1 : 0;
  }
  std::string linha = Linha(feitos, total, agora - impressoras_.front().inicio);
  if (impressoras_.size() > 1)
    linha = std::to_string(concluidas) + "/" + std::to_string(impressoras_.size()) +
            " impressoras  " + linha;
  // The line is drawn over the last one: erased to its end where the terminal can, otherwise
  // padded with blanks over what the last one left.
  const std::size_t tamanho = linha.size();
  if (apagaLinha_)
    linha += "\x1b[K";
  else if (tamanho < ultimoTamanho_)
    linha.append(ultimoTamanho_ - tamanho, ' ');
  ultimoTamanho_ = tamanho;
  std::fprintf(saida_, "\r%s", linha.c_str());
  std::fflush(saida_);
}

}  // namespace zq417::cli
