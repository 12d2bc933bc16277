// The terminal's view of running transfers: one bar redrawn in place on a terminal, plain lines
// every tenth of the way otherwise. Safe from any thread.
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace zq417::cli {

class Progresso {
 public:
  // `saida`: where to draw (standard error); a terminal gets the redrawn bar.
  explicit Progresso(std::FILE* saida);

  // Registers a printer's transfer of `total` blocks; returns its number.
  int Inicia(const std::string& alvo, int total);
  void Bloco(int impressora, int posicao);
  void Conclui(int impressora);
  // Ends the bar's line on a terminal.
  void Fecha();
  // A line of its own, above the bar on a terminal (the bar is drawn again below it).
  void Aviso(const std::string& linha);

  // "[#####-----] bloco 12 de 225  5%  0:03 decorrido, 1:02 restante"
  static std::string Linha(int feitos, int total, std::chrono::steady_clock::duration decorrido);

 private:
  struct Estado {
    std::string alvo;
    int total = 0;
    int feitos = 0;
    int ultimoDecimo = -1;
    bool concluida = false;
    std::chrono::steady_clock::time_point inicio;  // its first block: the estimate starts here
  };
  void Desenha(bool forcar);

  std::FILE* saida_;
  bool terminal_;
  bool apagaLinha_;
  std::size_t ultimoTamanho_ = 0;
  std::mutex mutex_;
  std::vector<Estado> impressoras_;
  std::chrono::steady_clock::time_point ultimoDesenho_{};
};

}  // namespace zq417::cli
