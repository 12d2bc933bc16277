// A network printer: a listening socket on the loopback address and at most one peer at a time.
#include <array>
#include <asio/write.hpp>

#include "Canal.h"
#include "Plataforma.h"

namespace zq417::sim {

namespace {

using asio::ip::tcp;

constexpr std::size_t LimiteSaidaTcp = 16 * 1024 * 1024;
// A block packet and then some: what one read takes at most. Held only while a peer is connected,
// by each of thousands of printers.
constexpr std::size_t TamLeituraTcp = 2048;
// The system had no descriptor for the next peer: it waits in the backlog until one is free.
constexpr auto EsperaDescritor = std::chrono::milliseconds(100);

// One peer's connection. Handlers hold it, so a connection closed with a read or a write still
// out stays whole until they have come back, and they know it is no longer the channel's.
struct Conexao {
  explicit Conexao(asio::io_context& contexto) : soquete(contexto) {}
  tcp::socket soquete;
  std::array<std::uint8_t, TamLeituraTcp> entrada;
  Saida saida;
};

class CanalTcp final : public Canal {
 public:
  CanalTcp(asio::io_context& contexto, std::unique_ptr<ImpressoraEmulada> impressora,
           Anfitriao& anfitriao)
      : Canal(contexto, std::move(impressora), anfitriao), contexto_(contexto), escuta_(contexto) {}
  ~CanalTcp() override {
    std::error_code ignorado;
    if (par_) par_->soquete.close(ignorado);
    escuta_.close(ignorado);
  }

  bool Abre(int porta, int* escolhida, std::string* erro) {
    const tcp::endpoint ponto(asio::ip::address_v4::loopback(),  // never reachable from elsewhere
                              static_cast<std::uint16_t>(porta));
    std::error_code e;
    escuta_.open(tcp::v4(), e);
    if (!e) e = ReservaPorta(escuta_);
    if (!e) escuta_.bind(ponto, e);
    if (!e) escuta_.listen(16, e);
    tcp::endpoint local;
    if (!e) local = escuta_.local_endpoint(e);
    if (e) {
      *erro = "127.0.0.1:" + std::to_string(porta) + ": " + e.message();
      return false;
    }
    *escolhida = local.port();
    return true;
  }

  void Inicia() override { Aceita(); }

 protected:
  void Envia(std::span<const std::uint8_t> bytes) override {
    if (!par_) return;
    par_->saida.Acrescenta(bytes, LimiteSaidaTcp);
    Escreve(par_);
  }
  void Derruba(double agora) override { Fecha(agora); }
  void Desliga(double agora) override {
    if (!par_ || par_->saida.Vazia()) return Fecha(agora);
    desligaAoEscoar_ = true;
  }
  void Reinicia(double agora) override { Fecha(agora); }
  bool Escoado(double) override { return !par_ || par_->saida.Vazia(); }

 private:
  // While a peer is served, later ones wait in the listen backlog.
  void Aceita() {
    auto conexao = std::make_shared<Conexao>(contexto_);
    escuta_.async_accept(conexao->soquete, [this, conexao](const std::error_code& erro) {
      if (erro == asio::error::operation_aborted) return;
      if (erro == asio::error::connection_aborted) return Aceita();  // the peer gave up first
      if (erro) return AceitaDepois();
      std::error_code ignorado;
      conexao->soquete.set_option(tcp::no_delay(true), ignorado);
      par_ = conexao;
      impressora_->Conecta(anfitriao_.Agora());
      Le(conexao);
    });
  }

  void AceitaDepois() {
    auto espera = std::make_shared<asio::steady_timer>(contexto_, EsperaDescritor);
    espera->async_wait([this, espera](const std::error_code& erro) {
      if (!erro) Aceita();
    });
  }

  void Le(const std::shared_ptr<Conexao>& conexao) {
    conexao->soquete.async_read_some(
        asio::buffer(conexao->entrada),
        [this, conexao](const std::error_code& erro, std::size_t n) {
          if (conexao != par_) return;  // closed meanwhile
          const double agora = anfitriao_.Agora();
          if (erro) {  // closed by the peer, or reset
            Fecha(agora);
            return Avanca(agora);
          }
          impressora_->Recebe(std::span<const std::uint8_t>(conexao->entrada.data(), n), agora);
          // Answers due at once go out before more is read, in the order a printer gives them.
          Avanca(agora);
          if (conexao == par_) Le(conexao);
        });
  }

  void Escreve(const std::shared_ptr<Conexao>& conexao) {
    const std::span<const std::uint8_t> lote = conexao->saida.ProximoLote();
    if (lote.empty()) return;
    asio::async_write(conexao->soquete, asio::buffer(lote.data(), lote.size()),
                      [this, conexao](const std::error_code& erro, std::size_t) {
                        if (conexao != par_) return;
                        conexao->saida.LoteEscrito();
                        const double agora = anfitriao_.Agora();
                        if (erro) {
                          Fecha(agora);
                          return Avanca(agora);
                        }
                        Escreve(conexao);
                        if (desligaAoEscoar_ && conexao->saida.Vazia()) {
                          Fecha(agora);
                          return Avanca(agora);
                        }
                        // The end's answer may just have left.
                        if (fimPendente_) Avanca(agora);
                      });
  }

  void Fecha(double agora) {
    desligaAoEscoar_ = false;
    if (!par_) return;
    std::error_code ignorado;
    par_->soquete.close(ignorado);
    par_.reset();
    impressora_->Desconecta(agora);
    Aceita();
  }

  asio::io_context& contexto_;
  tcp::acceptor escuta_;
  std::shared_ptr<Conexao> par_;
  bool desligaAoEscoar_ = false;  // a hang-up waits for the answer before it to leave
};

}  // namespace

std::unique_ptr<Canal> CriaCanalTcp(asio::io_context& contexto, int porta,
                                    std::unique_ptr<ImpressoraEmulada> impressora,
                                    Anfitriao& anfitriao, int* portaEscolhida, std::string* erro) {
  auto canal = std::make_unique<CanalTcp>(contexto, std::move(impressora), anfitriao);
  if (!canal->Abre(porta, portaEscolhida, erro)) return nullptr;
  return canal;
}

}  // namespace zq417::sim
