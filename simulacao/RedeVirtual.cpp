/*
 * Runs the event-loop driver's timer and socket operations against the simulated network, in
 * virtual time. An asynchronous call keeps its handler until a loop deadline, an arrival on the
 * link or a cancellation settles it; the result is then posted on the loop's context, never called
 * inline. A connection must be completed before the socket has a link to read or write, and
 * closing calls off what is pending before letting that link go.
 */
#include "RedeVirtual.h"

#include <algorithm>

#include "driver/CondutorEventosDefinicoes.h"

namespace zq417 {

// The event-loop driver on the simulated network, compiled once here.
template class LinkEventosDe<simulacao::RedeVirtual>;

}  // namespace zq417

namespace zq417::simulacao {

// --- TemporizadorVirtual -------------------------------------------------------------------------

TemporizadorVirtual::TemporizadorVirtual(RedeSimulada& rede)
    : laco_(rede.Laco()), expira_(laco_.Agora()), prazo_(laco_, [this] { Venceu(); }) {}

TemporizadorVirtual::~TemporizadorVirtual() = default;

std::size_t TemporizadorVirtual::expires_after(std::chrono::nanoseconds duracao) {
  // The cast drops any fraction finer than the loop's clock can hold.
  return expires_at(laco_.Agora() + std::chrono::duration_cast<Instante::duration>(duracao));
}

std::size_t TemporizadorVirtual::expires_at(Instante quando) {
  // Waits under way end before the expiry changes, so the next async_wait finds no mark and sets
  // one at the new time.
  const std::size_t chamadas = cancel();
  expira_ = quando;
  return chamadas;
}

std::size_t TemporizadorVirtual::cancel() {
  prazo_.Desmarca();
  const std::size_t chamadas = esperas_.size();
  for (auto& espera : esperas_) espera.Posta(laco_.Contexto(), asio::error::operation_aborted);
  esperas_.clear();
  return chamadas;
}

void TemporizadorVirtual::Venceu() {
  // The list is emptied before any handler runs, so a handler that waits again joins a fresh list.
  // A cancel from here on counts 0 and cannot recall these.
  std::vector<Manipulador<std::error_code>> vencidas = std::move(esperas_);
  esperas_.clear();
  for (auto& espera : vencidas) espera.Posta(laco_.Contexto(), std::error_code());
}

// --- SoqueteVirtual ------------------------------------------------------------------------------

SoqueteVirtual::SoqueteVirtual(RedeSimulada& rede)
    : rede_(rede), conexao_(rede.Laco(), [this] { Conectou(); }) {}

SoqueteVirtual::~SoqueteVirtual() {
  std::error_code ignorado;
  close(ignorado);
}

void SoqueteVirtual::open(const asio::ip::tcp&, std::error_code& erro) {
  erro.clear();
  aberto_ = true;
}

void SoqueteVirtual::Conecta(const asio::ip::tcp::endpoint& ponto) {
  tentativa_ = rede_.Tenta(ponto.address().to_string(), ponto.port());
  // An address where nothing answers: the attempt waits until called off.
  if (!tentativa_.ligacao && !tentativa_.erro) return;
  // The outcome is already settled, but is met only after the round trip: with `ida` at 1200 µs, a
  // refusal too is reported 1200 µs from now.
  conexao_.Marca(rede_.Laco().Agora() + tentativa_.ida);
}

void SoqueteVirtual::Conectou() {
  if (!conectando_) return;
  if (!tentativa_.erro) {
    rede_.Completa(tentativa_);
    ligacao_ = tentativa_.ligacao;
    ligacao_->aoChegar = [this] { TentaReceber(); };
  }
  conectando_.Posta(rede_.Laco().Contexto(), tentativa_.erro);
  tentativa_ = {};
}

void SoqueteVirtual::cancel(std::error_code& erro) {
  erro.clear();
  conexao_.Desmarca();
  if (conectando_) {
    // Lets go of a link the printer has not taken yet. An established `ligacao_` is left alone, so
    // the connection outlives a cancel.
    tentativa_ = {};
    conectando_.Posta(rede_.Laco().Contexto(), asio::error::operation_aborted);
  }
  if (recebendo_) {
    recebendo_.Posta(rede_.Laco().Contexto(), asio::error::operation_aborted, std::size_t{0});
  }
}

void SoqueteVirtual::close(std::error_code& erro) {
  cancel(erro);
  aberto_ = false;
  if (!ligacao_) return;
  // The printer may still hold the link, and this callback captures the socket.
  ligacao_->aoChegar = nullptr;
  ligacao_->Fecha();
  ligacao_ = nullptr;
}

std::optional<std::pair<std::error_code, std::size_t>> SoqueteVirtual::Recebe(
    const asio::mutable_buffer& destino) {
  using R = std::pair<std::error_code, std::size_t>;
  if (!ligacao_) return R{asio::error::not_connected, 0};
  LigacaoSimulada& l = *ligacao_;
  // Bytes come before the link's state, so what arrived ahead of an end is read before eof or a
  // reset is reported.
  if (l.Disponiveis() > 0) {
    const std::size_t n =
        l.Le(std::span(static_cast<std::uint8_t*>(destino.data()), destino.size()));
    return R{std::error_code(), n};
  }
  switch (l.Situacao()) {
    case LigacaoSimulada::Estado::Aberta:
      return std::nullopt;
    case LigacaoSimulada::Estado::Quebrada:
      return R{asio::error::connection_reset, 0};
    default:
      return R{asio::error::eof, 0};
  }
}

std::size_t SoqueteVirtual::receive(const asio::mutable_buffer& destino, int,
                                    std::error_code& erro) {
  const auto r = Recebe(destino);
  if (!r) {
    erro = asio::error::would_block;
    return 0;
  }
  erro = r->first;
  return r->second;
}

std::size_t SoqueteVirtual::send(const asio::const_buffer& dados, int, std::error_code& erro) {
  erro.clear();
  if (!ligacao_) {
    erro = asio::error::not_connected;
    return 0;
  }
  if (ligacao_->Situacao() == LigacaoSimulada::Estado::Quebrada) {
    erro = asio::error::connection_reset;
    return 0;
  }
  // A connection the printer closed still takes a packet; nobody reads it.
  ligacao_->Escreve(std::span(static_cast<const std::uint8_t*>(dados.data()), dados.size()));
  return dados.size();
}

void SoqueteVirtual::TentaReceber() {
  // Posting empties `recebendo_`, so each receive completes once; later bytes stay in the link for
  // the next one.
  if (!recebendo_) return;
  const auto r = Recebe(destinoPendente_);
  if (!r) return;
  recebendo_.Posta(rede_.Laco().Contexto(), r->first, r->second);
}

}  // namespace zq417::simulacao
