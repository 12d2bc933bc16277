// The definitions of the event-loop driver (CondutorEventos.h), for the files that compile it for
// a network: CondutorEventos.cpp for the system's, and the simulation for its virtual one.
#pragma once

#include <algorithm>
#include <asio/buffer.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include "common/Citacao.h"
#include "driver/CondutorEventos.h"
#include "link/ConexaoRede.h"
#include "link/EnderecoIpv4.h"

namespace zq417 {

template <class Rede>
bool LinkEventosDe<Rede>::Bloquearia(const std::error_code& erro) {
  return erro == asio::error::would_block || erro == asio::error::try_again;
}

template <class Rede>
LinkEventosDe<Rede>::LinkEventosDe(typename Rede::Contexto& contexto)
    : soquete_(contexto), relogio_(contexto) {}

template <class Rede>
LinkEventosDe<Rede>::~LinkEventosDe() {
  std::error_code ignorado;
  soquete_.close(ignorado);
}

template <class Rede>
unsigned LinkEventosDe<Rede>::ArmaRelogio(std::chrono::milliseconds duracao) {
  vazia_ = false;  // bytes may come while the loop waits
  relogio_.expires_after(duracao);
  tempoEsgotado_ = false;
  return ++geracaoRelogio_;
}

// --- Connecting ---------------------------------------------------------------------------------

template <class Rede>
void LinkEventosDe<Rede>::Conecta(const std::string& endereco, int porta, AoConectar aoConectar) {
  FechaConexao();
  // Told from the loop, as a connection that fails later is.
  const auto falha = [&](std::string motivo) {
    RastreiaFio(rotulo_, ("connect: " + motivo).c_str());
    asio::post(soquete_.get_executor(), [aoConectar = std::move(aoConectar),
                                         motivo = std::move(motivo)] { aoConectar(motivo); });
  };
  // Dotted IPv4 only, by the same rule the command line reads it with, and one printer's.
  std::string motivo;
  const auto bytes = EnderecoDeImpressora(endereco, motivo);
  if (!bytes) return falha(motivo);
  if (porta < 1 || porta > 65535) return falha("porta TCP inválida: " + std::to_string(porta));
  std::error_code erro;
  soquete_.open(asio::ip::tcp::v4(), erro);
  if (erro) return falha("socket: " + erro.message());
  const asio::ip::tcp::endpoint ponto(asio::ip::address_v4(*bytes),
                                      static_cast<std::uint16_t>(porta));

  const unsigned geracao = ArmaRelogio(tempos::LimiteConexaoRede);
  relogio_.async_wait([this, geracao](const std::error_code& e) {
    if (e || geracao != geracaoRelogio_) return;
    tempoEsgotado_ = true;
    // Under Wine a close would not come back as an abort: the attempt is called off instead.
    std::error_code ignorado;
    soquete_.cancel(ignorado);
  });
  soquete_.async_connect(ponto, [this, aoConectar = std::move(aoConectar)](std::error_code e) {
    ++geracaoRelogio_;  // the bound's handler, if it is still to come, is stale
    relogio_.cancel();
    std::error_code ignorado;
    if (!e) {
      aberto_ = true;
      motivoQueda_.clear();
      // Each packet leaves in one segment as soon as it is sent.
      soquete_.set_option(asio::ip::tcp::no_delay(true), ignorado);
      // Sends and receives try at once, and wait on the loop only when they would block.
      soquete_.non_blocking(true, ignorado);
      aoConectar("");
      return;
    }
    if (tempoEsgotado_) e = asio::error::timed_out;
    soquete_.close(ignorado);
    const std::string motivo = MotivoFalhaConexao(e.value());
    RastreiaFio(rotulo_, ("connect: " + motivo).c_str());
    aoConectar(motivo);
  });
}

template <class Rede>
void LinkEventosDe<Rede>::FechaConexao() {
  ++geracaoRelogio_;
  relogio_.cancel();
  aberto_ = false;
  std::error_code ignorado;
  soquete_.close(ignorado);
}

template <class Rede>
void LinkEventosDe<Rede>::Espera(std::chrono::milliseconds duracao, AoConcluir depois) {
  const unsigned geracao = ArmaRelogio(duracao);
  relogio_.async_wait([this, geracao, depois = std::move(depois)](const std::error_code& e) {
    if (e || geracao != geracaoRelogio_) return;
    depois();
  });
}

// --- Running a machine --------------------------------------------------------------------------

template <class Rede>
void LinkEventosDe<Rede>::Conduz(MaquinaProtocolo& maquina, ObservadorTransferencia* observador,
                                 AoConcluir aoConcluir, Cancelamento* cancelamento) {
  aoConcluir_ = std::move(aoConcluir);
  vazia_ = false;
  conducao_.Comeca(maquina, observador, cancelamento, Agora());
  Prossegue();
}

template <class Rede>
void LinkEventosDe<Rede>::Retoma(const Evento& evento) {
  conducao_.Aplica(evento);
  Prossegue();
}

template <class Rede>
void LinkEventosDe<Rede>::Prossegue() {
  for (;;) {
    while (const Passo* passo = conducao_.ProximoPasso()) {
      if (passo->tipo == Passo::Tipo::Pausa) return Pausa(passo->duracao);
      // What the connection holds goes; a connection found gone is told by what follows.
      DescartaRecebidos();
    }
    const Acao& acao = conducao_.Final();
    std::optional<Evento> evento;
    switch (acao.tipo) {
      case Acao::Tipo::Escreve:
        evento = conducao_.AntesDeEscrever(Agora());
        if (!evento) evento = Escreve(acao.bytes);
        break;
      case Acao::Tipo::Le:
        evento = Le(acao.leitura);
        break;
      case Acao::Tipo::Conclusao:
        return ConcluiConducao();
    }
    // Otherwise resumed when the socket has taken the rest, or the reply or the receive limit
    // comes.
    if (!evento) return;
    conducao_.Aplica(*evento);
  }
}

template <class Rede>
void LinkEventosDe<Rede>::Pausa(std::chrono::milliseconds duracao) {
  const unsigned geracao = ArmaRelogio(duracao);
  relogio_.async_wait([this, geracao](const std::error_code& e) {
    if (e || geracao != geracaoRelogio_) return;
    Prossegue();
  });
}

template <class Rede>
void LinkEventosDe<Rede>::ConcluiConducao() {
  vazia_ = false;  // whatever the caller does next, the loop may wait on others first
  // The callback may start the next run on this link, which sets its own.
  AoConcluir fim = std::move(aoConcluir_);
  aoConcluir_ = nullptr;
  if (fim) fim();
}

// --- Sending and receiving ----------------------------------------------------------------------

template <class Rede>
bool LinkEventosDe<Rede>::DescartaRecebidos() {
  if (const auto foram = junta_.Descarta(); !foram.empty())
    RastreiaFio(rotulo_, "RX (descartado)", foram);
  while (aberto_ && !vazia_) {
    std::error_code erro;
    const std::size_t n = soquete_.receive(asio::buffer(acumula_), 0, erro);
    if (Bloquearia(erro)) {
      vazia_ = true;
      break;
    }
    if (erro || n == 0) {
      Queda(erro);
      break;
    }
    RastreiaFio(rotulo_, "RX (descartado)", std::span<const std::uint8_t>(acumula_.data(), n));
    vazia_ = n < acumula_.size();
  }
  return aberto_;
}

template <class Rede>
std::optional<Evento> LinkEventosDe<Rede>::Escreve(std::span<const std::uint8_t> bytes) {
  // Nothing received before a packet can be its reply. A connection found gone takes no packet:
  // the machine hears so at once.
  if (!DescartaRecebidos()) return Evento::LinkFalhou(MotivoQueda(), Agora());
  RastreiaFio(rotulo_, "TX", bytes);
  std::error_code erro;
  const std::size_t n = soquete_.send(asio::buffer(bytes.data(), bytes.size()), 0, erro);
  if (!erro && n == bytes.size()) return Evento::Escreveu(true, Agora());
  if (erro && !Bloquearia(erro)) return FalhaEnvio(erro);
  // The socket's buffer is full: the rest goes when it has room, within the sending bound. The
  // machine keeps the bytes until its next event.
  const std::size_t feitos = erro ? 0 : n;
  const unsigned geracao = ArmaRelogio(tempos::LimiteEnvioRede);
  relogio_.async_wait([this, geracao](const std::error_code& e) {
    if (e || geracao != geracaoRelogio_) return;
    tempoEsgotado_ = true;
    std::error_code ignorado;
    soquete_.cancel(ignorado);
  });
  asio::async_write(soquete_, asio::buffer(bytes.data() + feitos, bytes.size() - feitos),
                    [this](std::error_code e, std::size_t) {
                      ++geracaoRelogio_;  // the bound's handler, if it is still to come, is stale
                      relogio_.cancel();
                      if (e == asio::error::operation_aborted && tempoEsgotado_)
                        e = asio::error::timed_out;
                      Retoma(e ? FalhaEnvio(e) : Evento::Escreveu(true, Agora()));
                    });
  return std::nullopt;
}

template <class Rede>
Evento LinkEventosDe<Rede>::FalhaEnvio(const std::error_code& erro) {
  motivoQueda_ = ErroDeSocket(erro.value(), "send").what();
  RastreiaFio(rotulo_, ("TX falhou: " + motivoQueda_).c_str());
  ConexaoCaiu();
  return Evento::LinkFalhou(motivoQueda_, Agora());
}

template <class Rede>
std::optional<Evento> LinkEventosDe<Rede>::Le(const Leitura& leitura) {
  if (!aberto_) {
    RastreiaFio(rotulo_, "RX (conexão fechada)");
    return Evento::LinkFalhou(MotivoQueda(), Agora());
  }
  // What came after the last reply (the ready text right after the entry's answer) is this one's
  // start: only a packet, or a purge, drops it.
  tempoEsgotado_ = false;
  if (auto evento = Inteira(junta_.Comeca(leitura))) return evento;
  // What is there already, without waiting.
  for (;;) {
    std::error_code erro;
    const std::span<std::uint8_t> livre = junta_.Livre();
    const std::size_t n = soquete_.receive(asio::buffer(livre.data(), livre.size()), 0, erro);
    if (Bloquearia(erro)) break;
    if (erro || n == 0) return Queda(erro);
    RastreiaFio(rotulo_, "RX", livre.first(n));
    // Less than there was room for: nothing more was there.
    vazia_ = n < livre.size();
    if (auto evento = Inteira(junta_.Recebeu(n))) return evento;
  }
  // The rest within the read's bound.
  const unsigned geracao = ArmaRelogio(leitura.limite);
  relogio_.async_wait([this, geracao](const std::error_code& e) {
    if (e || geracao != geracaoRelogio_) return;
    tempoEsgotado_ = true;
    // Under Wine a close would not come back as an abort: the receive is called off instead.
    std::error_code ignorado;
    soquete_.cancel(ignorado);
  });
  EsperaMais();
  return std::nullopt;
}

template <class Rede>
void LinkEventosDe<Rede>::EsperaMais() {
  const std::span<std::uint8_t> livre = junta_.Livre();
  soquete_.async_receive(
      asio::buffer(livre.data(), livre.size()),
      [this, livre](const std::error_code& e, std::size_t n) {
        std::optional<Evento> evento;
        if (e == asio::error::operation_aborted && tempoEsgotado_) {
          evento = NadaVeio();
        } else if (e || n == 0) {
          evento = Queda(e);
        } else {
          RastreiaFio(rotulo_, "RX", livre.first(n));
          vazia_ = n < livre.size();
          evento = Inteira(junta_.Recebeu(n));
        }
        // Bytes that came as the bound ran out, and still no whole reply: the bound is over.
        if (!evento && tempoEsgotado_) evento = NadaVeio();
        if (!evento) return EsperaMais();
        ++geracaoRelogio_;  // the bound's handler, if it is still to come, is stale
        relogio_.cancel();
        Retoma(*evento);
      });
}

template <class Rede>
std::optional<Evento> LinkEventosDe<Rede>::Inteira(const JuntaResposta::Resposta& resposta) {
  if (!resposta) return std::nullopt;
  return Evento::Leu(static_cast<int>(resposta->size()), *resposta, Agora());
}

template <class Rede>
Evento LinkEventosDe<Rede>::NadaVeio() {
  // Part of a reply is no reply: the printer did not finish it within the bound.
  RastreiaFio(rotulo_, "RX (tempo esgotado)", junta_.Descarta());
  return Evento::Leu(0, {}, Agora());
}

template <class Rede>
Evento LinkEventosDe<Rede>::Queda(const std::error_code& erro) {
  if (!erro || erro == asio::error::eof) {
    motivoQueda_.clear();
    RastreiaFio(rotulo_, "RX (conexão fechada)");
  } else {
    motivoQueda_ = ErroDeSocket(erro.value(), "recv").what();
    RastreiaFio(rotulo_, ("RX falhou: " + motivoQueda_).c_str());
  }
  ConexaoCaiu();
  return Evento::LinkFalhou(MotivoQueda(), Agora());
}

template <class Rede>
const std::string& LinkEventosDe<Rede>::MotivoQueda() {
  if (motivoQueda_.empty()) motivoQueda_ = "a conexão com a impressora foi encerrada";
  return motivoQueda_;
}

template <class Rede>
void LinkEventosDe<Rede>::ConexaoCaiu() {
  aberto_ = false;
  std::error_code ignorado;
  soquete_.close(ignorado);
}

}  // namespace zq417
