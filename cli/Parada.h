// The command line told to stop (Ctrl-C, SIGTERM, the console closing) and the printers that may
// not stop: from its update entry packet on a printer waits for its image, and cut off there it
// may not start again. So a request to stop calls off every printer not yet past its entry, and
// the program waits for the others to finish, saying why and how many, however often it is asked.
// While any printer is past its entry the computer is kept from sleeping and shutting down
// (common/TravaEnergia.h): one lock for the whole run, taken by the first and released by the last.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/Sistema.h"
#include "common/TravaEnergia.h"

namespace zq417::cli {

class Parada {
 public:
  // The program's one, never destroyed: a request may come at any moment until the process ends.
  static Parada& DoPrograma();

  // From now on the system's requests to stop come here; with `avisa`, the lines of an update
  // say what a request does (a command that updates nothing only ends). Before the program starts
  // any thread of its own; the first call counts.
  void Desvia(bool avisa);

  // A request has come.
  bool Pedida() const { return pedidos_.load() > 0; }

  // What a request does to the stage under way: `chamaFora` calls its printers off (it must not
  // block, and runs on a thread of the system's). It runs at the first request, or at once when
  // one came already, for as long as the returned registration lives.
  class Registro {
   public:
    Registro() = default;
    Registro(Registro&& outro) noexcept
        : parada_(std::exchange(outro.parada_, nullptr)), it_(outro.it_) {}
    Registro& operator=(Registro&&) = delete;
    ~Registro();

   private:
    friend class Parada;
    Registro(Parada* parada, std::list<std::function<void()>>::iterator it)
        : parada_(parada), it_(it) {}
    Parada* parada_ = nullptr;
    std::list<std::function<void()>>::iterator it_;
  };
  [[nodiscard]] Registro AoPedir(std::function<void()> chamaFora);

  // Printer `alvo` is past its entry packet, and then done with its transfer (any thread).
  void Entrou(const std::string& alvo);
  void Saiu(const std::string& alvo);

  // Where its lines go: the progress's, while it draws; empty: standard error.
  void DefineSaida(std::function<void(const std::string&)> escreve);

  // The system's request, as the diversion hands it over.
  void Pede(PedidoDeParada pedido);

 private:
  Parada();
  void Escreve(const std::string& linha);  // with mutexModo_ held

  std::atomic<int> pedidos_{0};
  std::atomic<bool> avisa_{false};
  std::mutex mutexPedido_;  // the call-offs and their running
  std::list<std::function<void()>> chamadas_;

  std::mutex mutexModo_;  // the printers past their entry, the lock, the lines
  std::vector<std::string> emModo_;
  std::unique_ptr<TravaEnergia> trava_;
  bool avisouTrava_ = false;
  std::function<void(const std::string&)> escreve_;
};

}  // namespace zq417::cli
