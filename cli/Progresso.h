// The terminal's view of the updates under way, on standard error, kept to the terminal's width.
// Up to VistaPorImpressora printers, one line each, redrawn in place; more, one line with the
// counts by phase and the whole run's percentage and time left. What a person must not miss goes
// above it as it happens: a printer that failed, one whose transfer stopped moving. Without a
// terminal (a pipe, a file), plain lines at each step instead. Safe from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zq417::cli {

// Up to this many printers, one line each.
inline constexpr int VistaPorImpressora = 10;
// A transfer that has not moved for this long is told above the view.
inline constexpr std::chrono::seconds SemAvanco{5};

class Progresso {
 public:
  // `saida`: where to draw (standard error).
  explicit Progresso(std::FILE* saida);
  ~Progresso();  // Fecha
  Progresso(const Progresso&) = delete;
  Progresso& operator=(const Progresso&) = delete;

  // The updates begin: `quantas` printers will be updated, each through Inicia.
  void Comeca(int quantas);
  // A printer's update begins (`alvo`: how it is named); its number.
  int Inicia(const std::string& alvo);
  // It answered the entry packet: it erases its memory, then says it is ready.
  void Apagando(int impressora);
  // Its `total` blocks go, block `bloco` now (again from 0 after a restart).
  void Pronta(int impressora, int total);
  void Bloco(int impressora, int bloco);
  // Every block went; with --verify, it is looked for after its restart.
  void Enviados(int impressora);
  void Verificando(int impressora);
  // Its update ended: `sucesso` or not; `linha` says how, told above the view when it failed.
  void Conclui(int impressora, bool sucesso, const std::string& linha);
  // A line of its own, above the view (the view is drawn again below it).
  void Aviso(const std::string& linha);
  // The view's last drawing, with the final counts; nothing more is drawn.
  void Fecha();

  // The bar: "[#####-----]" for `fracao` of the way, `largura` characters between the brackets.
  static std::string Barra(double fracao, int largura);

 private:
  enum class Fase { Iniciando, Apagando, Enviando, Verificando, Concluida, Falhou };
  struct Estado {
    std::string alvo;
    Fase fase = Fase::Iniciando;
    int total = 0;
    int bloco = 0;
    std::chrono::steady_clock::time_point inicio, desdeAvanco;
    bool avisouParada = false;  // its stop was told
  };
  using Clock = std::chrono::steady_clock;

  void Passa(int impressora, Fase fase);
  // With the lock held. `final`: the last drawing, once Fecha has stopped everything else.
  void Desenha(bool final = false);
  void Escreve(const std::string& linhas);  // above the view
  std::string LinhaDe(const Estado& e, Clock::time_point agora) const;
  std::string Resumo(Clock::time_point agora, bool final) const;
  double Fracao(const Estado& e) const;
  void Vigia();

  std::FILE* saida_;
  const bool terminal_;
  const bool sequencias_;  // the terminal moves the cursor and erases lines
  std::mutex mutex_;
  std::vector<Estado> impressoras_;
  int quantas_ = 0;
  Clock::time_point inicio_;
  bool comecou_ = false, fechado_ = false;
  int desenhadas_ = 0;             // lines of the view on the terminal, below the cursor's line
  std::size_t ultimoTamanho_ = 0;  // of the one-line view, where lines are padded, not erased
  std::size_t coluna_ = 0;         // the longest printer's name, in characters
  Clock::time_point desenhou_{};   // the one-line view's last drawing
  std::condition_variable acorda_;
  std::thread vigia_;  // redraws the clock and finds transfers that stopped moving
};

}  // namespace zq417::cli
