// The event-loop driver: runs protocol machines over non-blocking TCP connections to printers, as
// many as there are descriptors for, all on the thread that runs the loop (Asio). Each pause is a
// timer of the loop and each wait for the printer a wait of the loop, so a printer costs memory and
// a descriptor, never a thread. The command line's fleet drives its network printers with it; the
// window and the serial line keep the blocking driver (CondutorBloqueante.h).
//
// A connection behaves as the printer link's network side (link/PrinterLink.h) does: a packet goes
// in one send; a read is one receive of at most TamRecepcaoRede bytes that waits at most
// tempos::LimiteRecepcaoRede, whose first TamRecepcaoRede bytes of the receive area (never cleared)
// are copied over the reply area; a read that brings nothing (time out, the printer hung up, a
// receive error) leaves the reply area as it was and reaches the machine as a read that yielded
// nothing. A failed send is LinkFalhou. Once the printer has hung up or a receive failed, reads
// yield nothing at once and sends send nothing.
#pragma once

#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "driver/Conducao.h"
#include "link/PrinterLink.h"
#include "protocol/MaquinaProtocolo.h"

namespace zq417 {

// One printer's network link on an event loop, and the driver of the machines run over it. Every
// call and every callback happens on the thread that runs the loop. At most one thing is under way
// at a time: a connection attempt, a machine's run, or a wait (Espera). The object must outlive
// what is under way: destroy it once its callback has come, or once the loop has stopped.
class LinkEventos {
 public:
  // `motivo`: empty when connected; else why not, in the system's words.
  using AoConectar = std::function<void(const std::string& motivo)>;
  using AoConcluir = std::function<void()>;

  explicit LinkEventos(asio::io_context& contexto);
  ~LinkEventos();
  LinkEventos(const LinkEventos&) = delete;
  LinkEventos& operator=(const LinkEventos&) = delete;

  // Connects to `endereco` (dotted IPv4; no name is looked up) and `porta`, giving up after
  // tempos::LimiteConexaoRede. An earlier connection is closed first.
  void Conecta(const std::string& endereco, int porta, AoConectar aoConectar);

  // Runs `maquina` from its start to its conclusion over the connection, then calls `aoConcluir`.
  // Reports go to `observador`, when given, and so does the moment a write that allows no way back
  // goes (EnviandoEntrada). A call-off asked for through `cancelamento` (when given, from any
  // thread) before the start or before such a write reaches the machine as Cancela, as the
  // blocking driver does. The machine and the call-off must outlive the run.
  void Conduz(MaquinaProtocolo& maquina, ObservadorTransferencia* observador, AoConcluir aoConcluir,
              Cancelamento* cancelamento = nullptr);

  // Calls `depois` after `duracao`, a wait of the loop with nothing else under way.
  void Espera(std::chrono::milliseconds duracao, AoConcluir depois);

  // Closes the connection: its descriptor goes back to the system. Nothing may be under way.
  void FechaConexao();

  // Connected, and neither side has closed.
  bool Aberto() const { return aberto_; }

  // Names the printer in the wire trace (ZQ417_TRACE=1).
  void DefineRotulo(std::string rotulo) { rotulo_ = std::move(rotulo); }

  // The reply area, as the last read left it.
  const AreaResposta& BufResposta() const { return resposta_; }

 private:
  // Carries out the current list from `cursor_` (its steps, then its action) until it has to
  // wait, taking the events that come at once (a send the socket took whole, a reply already
  // there) without waiting.
  void Prossegue();
  void Aplica(const Evento& evento);
  // Each returns the event when it came at once; else starts the wait, whose end resumes the run.
  std::optional<Evento> Escreve(std::span<const std::uint8_t> bytes);
  std::optional<Evento> Le();
  void Pausa(std::chrono::milliseconds duracao);
  // The machine has concluded: the run's callback is called.
  void ConcluiConducao();

  Evento Recebido(std::size_t n, const std::error_code& erro);
  Evento FalhaEnvio(const std::error_code& erro);
  // A send or a receive found the connection gone: it is closed, and later reads and sends find
  // it so.
  void ConexaoCaiu();
  // Starts a new wait on the timer and gives its generation: a handler that comes back with
  // another one is stale.
  unsigned ArmaRelogio(std::chrono::milliseconds duracao);
  Instante Agora() const { return std::chrono::steady_clock::now(); }

  asio::ip::tcp::socket soquete_;
  // Pauses, and the bounds of a connection attempt and of a receive: one thing waits at a time.
  asio::steady_timer relogio_;
  unsigned geracaoRelogio_ = 0;  // of the timer's current wait
  bool tempoEsgotado_ = false;
  bool aberto_ = false;
  std::string rotulo_;

  MaquinaProtocolo* maquina_ = nullptr;
  ObservadorTransferencia* observador_ = nullptr;
  Cancelamento* cancelamento_ = nullptr;
  AoConcluir aoConcluir_;
  Acoes acoes_;
  std::size_t cursor_ = 0;  // the next of acoes_'s steps to take; past them, its action
  std::string motivo_;      // a failed send's words, alive while the machine takes them

  AreaResposta resposta_{};
  std::array<std::uint8_t, TamRecepcaoRede> recepcao_{};  // one receive lands here, never cleared
};

}  // namespace zq417
