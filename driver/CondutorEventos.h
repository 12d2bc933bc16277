// The event-loop driver: runs protocol machines over non-blocking TCP connections to printers, as
// many as there are descriptors for, all on the thread that runs the loop (Asio). Each pause is a
// timer of the loop and each wait for the printer a wait of the loop, so a printer costs memory and
// a descriptor, never a thread. The command line's fleet drives its network printers with it; the
// window and the serial line keep the blocking driver (CondutorBloqueante.h).
//
// A connection behaves as the blocking driver's network side does (CondutorBloqueante.h): before a
// packet, what the connection holds is dropped, and the packet goes in one send, which must be
// taken within tempos::LimiteEnvioRede; a read gathers bytes until the whole reply the machine
// expects is there, within the read's bound, and hands over that reply alone (Leu), or none (Leu
// with nothing); what came after the reply is the next read's start. The printer hanging up, a
// failed receive or send, and any read or send once the connection is gone, are LinkFalhou.
//
// A purge asks the system only when it could find something: a read that has just found the
// connection empty (a receive that took less than it had room for, or would block), with nothing
// waited for since, leaves nothing for it to drop. So a block, whose next packet follows its
// reply's read in the same turn of the loop, costs one send and one receive.
//
// The driver is written once over what it runs on (its loop, its socket, its timer and its clock):
// the programs run it on the system's (RedeAsio, LinkEventos), and the tests of the protocol's
// decisions on a virtual network in virtual time, where a run of thousands of printers takes
// seconds and replays from its seed. Its definitions are in CondutorEventosDefinicoes.h, compiled
// once for the system's network in CondutorEventos.cpp.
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
#include "protocol/JuntaResposta.h"
#include "protocol/MaquinaProtocolo.h"

namespace zq417 {

// What one read gathers at most, per printer: every reply is far shorter (31 bytes at most).
inline constexpr std::size_t TamJuntaRede = 256;

// What the event-loop driver runs on in the programs: the system's loop, TCP sockets and steady
// clock. A network for LinkEventosDe gives the same four: its loop (Contexto), from which a socket
// and a timer are made; a socket with the calls of Asio's TCP socket that the driver makes; a
// timer with those of Asio's waitable timer; and the instant its timer counts in.
struct RedeAsio {
  using Contexto = asio::io_context;
  using Soquete = asio::ip::tcp::socket;
  using Temporizador = asio::steady_timer;
  static Instante Agora(const Temporizador&) { return std::chrono::steady_clock::now(); }
};

// One printer's network link on an event loop, and the driver of the machines run over it. Every
// call and every callback happens on the thread that runs the loop. At most one thing is under way
// at a time: a connection attempt, a machine's run, or a wait (Espera). The object must outlive
// what is under way: destroy it once its callback has come, or once the loop has stopped.
template <class Rede>
class LinkEventosDe {
 public:
  // `motivo`: empty when connected; else why not, in the system's words.
  using AoConectar = std::function<void(const std::string& motivo)>;
  using AoConcluir = std::function<void()>;

  explicit LinkEventosDe(typename Rede::Contexto& contexto);
  ~LinkEventosDe();
  LinkEventosDe(const LinkEventosDe&) = delete;
  LinkEventosDe& operator=(const LinkEventosDe&) = delete;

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

  // Drops what the connection has received and nobody read, without waiting; a connection found
  // closed by the printer is closed here too. True when it is still open. Nothing may be under
  // way.
  bool DescartaRecebidos();

  // Connected, and neither side has closed.
  bool Aberto() const { return aberto_; }

  // Names the printer in the wire trace (ZQ417_TRACE=1).
  void DefineRotulo(std::string rotulo) { rotulo_ = std::move(rotulo); }

 private:
  // Nothing there yet: the socket would block.
  static bool Bloquearia(const std::error_code& erro);
  // Carries out the current list (its steps, then its action) until it has to wait, taking the
  // events that come at once (a send the socket took whole, a reply already there) without
  // waiting.
  void Prossegue();
  // Each returns the event when it came at once; else starts the wait, whose end resumes the run.
  std::optional<Evento> Escreve(std::span<const std::uint8_t> bytes);
  std::optional<Evento> Le(const Leitura& leitura);
  void Pausa(std::chrono::milliseconds duracao);
  // The machine has concluded: the run's callback is called.
  void ConcluiConducao();
  // The event a wait brought: the machine's next list, carried out.
  void Retoma(const Evento& evento);

  // The read's next receive, on the loop, until the reply is whole or the bound has passed.
  void EsperaMais();
  // The read's event, when `resposta` is the whole reply.
  std::optional<Evento> Inteira(const JuntaResposta::Resposta& resposta);
  Evento NadaVeio();
  // A receive found the printer gone (`erro` empty or end of stream) or failed.
  Evento Queda(const std::error_code& erro);
  Evento FalhaEnvio(const std::error_code& erro);
  const std::string& MotivoQueda();
  // A send or a receive found the connection gone: it is closed, and later reads and sends find
  // it so.
  void ConexaoCaiu();
  // Starts a new wait on the timer and gives its generation: a handler that comes back with
  // another one is stale.
  unsigned ArmaRelogio(std::chrono::milliseconds duracao);
  Instante Agora() const { return Rede::Agora(relogio_); }

  typename Rede::Soquete soquete_;
  // Pauses, and the bounds of a connection attempt and of a receive: one thing waits at a time.
  typename Rede::Temporizador relogio_;
  unsigned geracaoRelogio_ = 0;  // of the timer's current wait
  bool tempoEsgotado_ = false;
  bool aberto_ = false;
  // A receive found the connection empty, and the loop has not been waited on since: a purge now
  // has nothing to ask the system for.
  bool vazia_ = false;
  std::string rotulo_;

  Conducao conducao_;
  AoConcluir aoConcluir_;
  // Why the connection is gone, in the system's words; alive while the machine takes them.
  std::string motivoQueda_;

  // What the read under way has gathered so far; the whole reply the machine takes lies in it, and
  // what came after that reply stays for the next read, unless a packet goes first.
  std::array<std::uint8_t, TamJuntaRede> acumula_{};
  JuntaResposta junta_{acumula_};
};

// The programs' driver, on the system's network.
using LinkEventos = LinkEventosDe<RedeAsio>;
extern template class LinkEventosDe<RedeAsio>;

}  // namespace zq417
