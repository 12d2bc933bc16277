#include "CondutorEventos.h"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include "common/Citacao.h"
#include "link/ConexaoRede.h"
#include "link/EnderecoIpv4.h"

namespace zq417 {

using asio::ip::tcp;

namespace {

// Nothing there yet: the socket would block.
bool Bloquearia(const std::error_code& erro) {
  return erro == asio::error::would_block || erro == asio::error::try_again;
}

}  // namespace

LinkEventos::LinkEventos(asio::io_context& contexto) : soquete_(contexto), relogio_(contexto) {}

LinkEventos::~LinkEventos() {
  std::error_code ignorado;
  soquete_.close(ignorado);
}

unsigned LinkEventos::ArmaRelogio(std::chrono::milliseconds duracao) {
  relogio_.expires_after(duracao);
  tempoEsgotado_ = false;
  return ++geracaoRelogio_;
}

// --- Connecting ---------------------------------------------------------------------------------

void LinkEventos::Conecta(const std::string& endereco, int porta, AoConectar aoConectar) {
  FechaConexao();
  // Told from the loop, as a connection that fails later is.
  const auto falha = [&](std::string motivo) {
    RastreiaFio(rotulo_, ("connect: " + motivo).c_str());
    asio::post(soquete_.get_executor(), [aoConectar = std::move(aoConectar),
                                         motivo = std::move(motivo)] { aoConectar(motivo); });
  };
  // Dotted IPv4 only, by the same rule the command line reads it with.
  const auto bytes = InterpretaIpv4(endereco);
  if (!bytes) return falha("endereço IPv4 inválido: \"" + Citacao(endereco) + "\"");
  if (porta < 1 || porta > 65535) return falha("porta TCP inválida: " + std::to_string(porta));
  std::error_code erro;
  soquete_.open(tcp::v4(), erro);
  if (erro) return falha("socket: " + erro.message());
  const tcp::endpoint ponto(asio::ip::address_v4(*bytes), static_cast<std::uint16_t>(porta));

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
      // Each packet leaves in one segment as soon as it is sent.
      soquete_.set_option(tcp::no_delay(true), ignorado);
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

void LinkEventos::FechaConexao() {
  ++geracaoRelogio_;
  relogio_.cancel();
  aberto_ = false;
  std::error_code ignorado;
  soquete_.close(ignorado);
}

void LinkEventos::Espera(std::chrono::milliseconds duracao, AoConcluir depois) {
  const unsigned geracao = ArmaRelogio(duracao);
  relogio_.async_wait([this, geracao, depois = std::move(depois)](const std::error_code& e) {
    if (e || geracao != geracaoRelogio_) return;
    depois();
  });
}

// --- Running a machine --------------------------------------------------------------------------

void LinkEventos::Conduz(MaquinaProtocolo& maquina, ObservadorTransferencia* observador,
                         AoConcluir aoConcluir, Cancelamento* cancelamento) {
  maquina_ = &maquina;
  observador_ = observador;
  cancelamento_ = cancelamento;
  aoConcluir_ = std::move(aoConcluir);
  // Called off before it began, if the machine heeds it; one that cannot be called off answers
  // nothing, and starts.
  acoes_ = {};
  if (cancelamento_ && cancelamento_->Pedido()) Aplica(Evento::Cancela(Agora()));
  if (acoes_.Vazia()) Aplica(Evento::Inicia(Agora()));
  Prossegue();
}

void LinkEventos::Aplica(const Evento& evento) {
  acoes_ = maquina_->Trata(evento);
  cursor_ = 0;
}

void LinkEventos::Prossegue() {
  for (;;) {
    const std::span<const Passo> passos = acoes_.Passos();
    while (cursor_ < passos.size()) {
      const Passo& passo = passos[cursor_++];
      switch (passo.tipo) {
        case Passo::Tipo::Limpa:
          break;  // a network link has no queues of its own to purge
        case Passo::Tipo::Pausa:
          return Pausa(passo.duracao);
        case Passo::Tipo::Relata:
          RelataAoObservador(observador_, passo.relato);
          break;
      }
    }
    const Acao& acao = acoes_.Final();
    std::optional<Evento> evento;
    switch (acao.tipo) {
      case Acao::Tipo::Escreve:
        if (acao.semVolta && cancelamento_ && !cancelamento_->Compromete()) {
          evento = Evento::Cancela(Agora());
          break;
        }
        if (acao.semVolta && observador_) observador_->EnviandoEntrada();
        evento = Escreve(acao.bytes);
        break;
      case Acao::Tipo::Le:
        evento = Le();
        break;
      case Acao::Tipo::Conclusao:
        return ConcluiConducao();
    }
    // Otherwise resumed when the socket has taken the rest, or the reply or the receive limit
    // comes.
    if (!evento) return;
    Aplica(*evento);
  }
}

void LinkEventos::Pausa(std::chrono::milliseconds duracao) {
  const unsigned geracao = ArmaRelogio(duracao);
  relogio_.async_wait([this, geracao](const std::error_code& e) {
    if (e || geracao != geracaoRelogio_) return;
    Prossegue();
  });
}

void LinkEventos::ConcluiConducao() {
  maquina_ = nullptr;
  observador_ = nullptr;
  cancelamento_ = nullptr;
  // The callback may start the next run on this link, which sets its own.
  AoConcluir fim = std::move(aoConcluir_);
  aoConcluir_ = nullptr;
  if (fim) fim();
}

// --- Sending and receiving ----------------------------------------------------------------------

std::optional<Evento> LinkEventos::Escreve(std::span<const std::uint8_t> bytes) {
  // As the link does: once the connection is gone a send sends nothing, and counts as done.
  if (!aberto_) return Evento::Escreveu(true, Agora());
  RastreiaFio(rotulo_, "TX", bytes);
  std::error_code erro;
  const std::size_t n = soquete_.send(asio::buffer(bytes.data(), bytes.size()), 0, erro);
  if (!erro && n == bytes.size()) return Evento::Escreveu(true, Agora());
  if (erro && !Bloquearia(erro)) return FalhaEnvio(erro);
  // The socket's buffer is full: the rest goes when it has room. The machine keeps the bytes
  // until its next event.
  const std::size_t feitos = erro ? 0 : n;
  ++geracaoRelogio_;
  asio::async_write(soquete_, asio::buffer(bytes.data() + feitos, bytes.size() - feitos),
                    [this](const std::error_code& e, std::size_t) {
                      Aplica(e ? FalhaEnvio(e) : Evento::Escreveu(true, Agora()));
                      Prossegue();
                    });
  return std::nullopt;
}

Evento LinkEventos::FalhaEnvio(const std::error_code& erro) {
  motivo_ = ErroDeSocket(erro.value(), "send").what();
  RastreiaFio(rotulo_, ("TX falhou: " + motivo_).c_str());
  ConexaoCaiu();
  return Evento::LinkFalhou(motivo_, Agora());
}

std::optional<Evento> LinkEventos::Le() {
  if (!aberto_) {
    RastreiaFio(rotulo_, "RX (conexão fechada)");
    return Evento::Leu(0, resposta_, Agora());
  }
  std::error_code erro;
  const std::size_t n = soquete_.receive(asio::buffer(recepcao_), 0, erro);
  if (!Bloquearia(erro)) return Recebido(n, erro);

  // Nothing there yet: one receive, bounded.
  const unsigned geracao = ArmaRelogio(tempos::LimiteRecepcaoRede);
  relogio_.async_wait([this, geracao](const std::error_code& e) {
    if (e || geracao != geracaoRelogio_) return;
    tempoEsgotado_ = true;
    // Under Wine a close would not come back as an abort: the receive is called off instead.
    std::error_code ignorado;
    soquete_.cancel(ignorado);
  });
  soquete_.async_receive(asio::buffer(recepcao_), [this](const std::error_code& e, std::size_t n) {
    ++geracaoRelogio_;  // the bound's handler, if it is still to come, is stale
    relogio_.cancel();
    if (e == asio::error::operation_aborted && tempoEsgotado_) {
      // The receive limit ran out: no reply, and the connection stays.
      RastreiaFio(rotulo_, "RX (tempo esgotado)");
      Aplica(Evento::Leu(0, resposta_, Agora()));
    } else {
      Aplica(Recebido(n, e));
    }
    Prossegue();
  });
  return std::nullopt;
}

Evento LinkEventos::Recebido(std::size_t n, const std::error_code& erro) {
  if (!erro && n > 0) {
    RastreiaFio(rotulo_, "RX", std::span<const std::uint8_t>(recepcao_.data(), n));
    // Always the whole receive area: past the new bytes it holds what earlier receives left.
    std::copy(recepcao_.begin(), recepcao_.end(), resposta_.begin());
    return Evento::Leu(1, resposta_, Agora());
  }
  // The printer hung up, or the receive failed: no reply, and the connection is gone.
  if (!erro || erro == asio::error::eof)
    RastreiaFio(rotulo_, "RX (conexão fechada)");
  else
    RastreiaFio(rotulo_,
                (std::string("RX falhou: ") + ErroDeSocket(erro.value(), "recv").what()).c_str());
  ConexaoCaiu();
  return Evento::Leu(0, resposta_, Agora());
}

void LinkEventos::ConexaoCaiu() {
  aberto_ = false;
  std::error_code ignorado;
  soquete_.close(ignorado);
}

}  // namespace zq417
