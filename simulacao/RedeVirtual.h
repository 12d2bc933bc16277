// The event-loop driver (driver/CondutorEventos.h) on the simulated network, in virtual time: a
// socket and a timer with the calls of Asio's that the driver makes, over a RedeSimulada and its
// LacoVirtual. Their handlers run on the loop's io_context, posted there as Asio's own are, so the
// driver's code runs as it does on the system's sockets; only no system call is made, and time
// moves when the loop has nothing left to run (LacoVirtual::Roda).
//
// The timer is not Asio's waitable timer on a virtual clock: that one waits in Asio's reactor,
// whose every turn asks the system, and whose deadlines the loop could not see. This one marks a
// Prazo in the loop, so the loop knows every deadline, and a run of thousands of printers costs
// the processor only the engine's own work.
#pragma once

#include <asio/buffer.hpp>
#include <asio/error.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "LacoVirtual.h"
#include "RedeSimulada.h"
#include "driver/CondutorEventos.h"

namespace zq417::simulacao {

// A completion handler kept until its operation ends; Asio's handlers move, they are not copied.
template <class... Args>
class Manipulador {
 public:
  Manipulador() = default;
  template <class H>
  explicit Manipulador(H&& h) : p_(std::make_unique<Modelo<std::decay_t<H>>>(std::forward<H>(h))) {}
  explicit operator bool() const { return p_ != nullptr; }
  // Posts the handler on `contexto` with `args`; it is no longer kept here.
  void Posta(asio::io_context& contexto, Args... args) {
    asio::post(contexto, [p = std::move(p_), args...]() mutable { p->Chama(args...); });
  }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void Chama(Args... args) = 0;
  };
  template <class H>
  struct Modelo final : Base {
    explicit Modelo(H&& h) : h(std::move(h)) {}
    explicit Modelo(const H& h) : h(h) {}
    void Chama(Args... args) override { std::move(h)(args...); }
    H h;
  };
  std::unique_ptr<Base> p_;
};

// Asio's waitable timer as the driver uses it, on the loop's clock. Setting the expiry calls off a
// wait under way, as Asio's does.
class TemporizadorVirtual {
 public:
  using executor_type = asio::io_context::executor_type;

  explicit TemporizadorVirtual(RedeSimulada& rede);
  ~TemporizadorVirtual();
  TemporizadorVirtual(const TemporizadorVirtual&) = delete;
  TemporizadorVirtual& operator=(const TemporizadorVirtual&) = delete;

  executor_type get_executor() { return laco_.Contexto().get_executor(); }
  LacoVirtual& Laco() const { return laco_; }

  std::size_t expires_after(std::chrono::nanoseconds duracao);
  std::size_t expires_at(Instante quando);
  Instante expiry() const { return expira_; }
  std::size_t cancel();
  template <class H>
  void async_wait(H&& h) {
    esperas_.emplace_back(std::forward<H>(h));
    if (!prazo_.Marcado()) prazo_.Marca(expira_);
  }

 private:
  void Venceu();

  LacoVirtual& laco_;
  Instante expira_{};
  Prazo prazo_;
  std::vector<Manipulador<std::error_code>> esperas_;
};

// Asio's TCP socket as the driver uses it, over a simulated link. Sends take every byte at once
// (the simulated wire has room); a receive takes what has arrived.
class SoqueteVirtual {
 public:
  using executor_type = asio::io_context::executor_type;

  explicit SoqueteVirtual(RedeSimulada& rede);
  ~SoqueteVirtual();
  SoqueteVirtual(const SoqueteVirtual&) = delete;
  SoqueteVirtual& operator=(const SoqueteVirtual&) = delete;

  executor_type get_executor() { return rede_.Laco().Contexto().get_executor(); }

  void open(const asio::ip::tcp&, std::error_code& erro);
  bool is_open() const { return aberto_; }
  template <class Opcao>
  void set_option(const Opcao&, std::error_code& erro) {
    erro.clear();
  }
  void non_blocking(bool, std::error_code& erro) { erro.clear(); }
  void cancel(std::error_code& erro);
  void close(std::error_code& erro);

  template <class H>
  void async_connect(const asio::ip::tcp::endpoint& ponto, H&& h) {
    conectando_ = Manipulador<std::error_code>(std::forward<H>(h));
    Conecta(ponto);
  }

  std::size_t receive(const asio::mutable_buffer& destino, int flags, std::error_code& erro);
  std::size_t send(const asio::const_buffer& dados, int flags, std::error_code& erro);
  template <class Buffers, class H>
  void async_receive(const Buffers& destino, H&& h) {
    recebendo_ = Manipulador<std::error_code, std::size_t>(std::forward<H>(h));
    destinoPendente_ = *asio::buffer_sequence_begin(destino);
    TentaReceber();
  }
  // What asio::async_write writes with.
  template <class Buffers, class H>
  void async_write_some(const Buffers& dados, H&& h) {
    std::vector<std::uint8_t> bytes(asio::buffer_size(dados));
    asio::buffer_copy(asio::buffer(bytes), dados);
    std::error_code erro;
    const std::size_t n = send(asio::buffer(bytes), 0, erro);
    Manipulador<std::error_code, std::size_t>(std::forward<H>(h))
        .Posta(rede_.Laco().Contexto(), erro, n);
  }

 private:
  void Conecta(const asio::ip::tcp::endpoint& ponto);
  void Conectou();
  // A receive under way: done when bytes or an end have arrived.
  void TentaReceber();
  // What a receive finds now; none while it would wait.
  std::optional<std::pair<std::error_code, std::size_t>> Recebe(
      const asio::mutable_buffer& destino);

  RedeSimulada& rede_;
  bool aberto_ = false;
  std::shared_ptr<LigacaoSimulada> ligacao_;
  RedeSimulada::Tentativa tentativa_;
  Prazo conexao_;  // the attempt's answer
  Manipulador<std::error_code> conectando_;
  Manipulador<std::error_code, std::size_t> recebendo_;
  asio::mutable_buffer destinoPendente_;
};

// The simulated network, as the event-loop driver takes it (RedeAsio's counterpart).
struct RedeVirtual {
  using Contexto = RedeSimulada;
  using Soquete = SoqueteVirtual;
  using Temporizador = TemporizadorVirtual;
  static Instante Agora(const Temporizador& relogio) { return relogio.Laco().Agora(); }
};

using LinkEventosVirtual = LinkEventosDe<RedeVirtual>;

}  // namespace zq417::simulacao

namespace zq417 {
extern template class LinkEventosDe<simulacao::RedeVirtual>;
}  // namespace zq417
