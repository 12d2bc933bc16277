// The network printers on one event loop, on the calling thread: each printer is a connection, a
// timer and its machine's state, so ten thousand cost memory and descriptors, not threads. The
// loop runs once for the identifications and once for the updates; the question to the user comes
// between, with the loop stopped.
#include <algorithm>
#include <asio/io_context.hpp>
#include <atomic>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>

#include "Frota.h"
#include "Revezamento.h"
#include "common/Sistema.h"
#include "driver/CondutorEventos.h"
#include "printer/Impressora.h"

namespace zq417::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Descriptors kept free of printers: the standard streams' spares, an image file being read, the
// event loop's own, whatever the libraries open.
constexpr std::size_t DescritoresReservados = 32;

double Segundos(Clock::time_point desde) {
  return std::chrono::duration<double>(Clock::now() - desde).count();
}

class Eventos final : public Frota {
 public:
  Eventos(const std::vector<Destino>& destinos, int jobs, OfertaFirmware oferta)
      : jobs_(jobs), oferta_(std::move(oferta)) {
    relatorios.resize(destinos.size());
    impressoras_.reserve(destinos.size());
    for (std::size_t i = 0; i < destinos.size(); ++i) {
      relatorios[i].alvo = destinos[i].texto;
      impressoras_.emplace_back().destino = destinos[i];
      cancelamentos_.push_back(std::make_unique<Cancelamento>());
    }
  }

  std::vector<char> Identifica() override {
    DecideSimultaneas();
    aAtualizar_.assign(impressoras_.size(), 0);
    std::vector<std::size_t> todas(impressoras_.size());
    for (std::size_t i = 0; i < todas.size(); ++i) todas[i] = i;
    Reveza(todas, [this](std::size_t i) { IdentificaUma(i); });
    return aAtualizar_;
  }

  void Atualiza(const std::vector<char>& quais, ImagensCompartilhadas& imagens,
                Acompanhamento& acompanhamento, bool verificar) override {
    imagens_ = &imagens;
    acompanhamento_ = &acompanhamento;
    verificar_ = verificar;
    std::vector<std::size_t> fila;
    for (std::size_t i = 0; i < quais.size(); ++i) {
      if (quais[i]) {
        fila.push_back(i);
      } else if (impressoras_[i].link) {
        impressoras_[i]
            .link->FechaConexao();  // called off, or nothing to send: its connection goes
      }
    }
    Reveza(fila, [this](std::size_t i) { AtualizaUma(i); });
  }

  // From the thread of the request: only what is safe from any thread is touched here. The loop
  // sees parar_ before it starts a printer, and each driver its call-off before the entry packet.
  void Interrompe() override {
    parar_ = true;
    for (const auto& cancelamento : cancelamentos_) cancelamento->Pede();
  }

 private:
  struct Impressora {
    Destino destino;
    std::unique_ptr<LinkEventos> link;  // from its first connection to the end of the run
    Identificacao id;                   // as the identification left it
    // The machine being run, and the transfer's observer.
    std::unique_ptr<MaquinaIdentificacao> identificacao;
    std::unique_ptr<MaquinaTransferencia> transferencia;
    std::unique_ptr<ObservadorTransferencia> observador;
    Clock::time_point inicio{};      // of its transfer
    Clock::time_point prazoVolta{};  // --verify: the last moment it is looked for
  };

  // --- How many at once -------------------------------------------------------------------------

  // Every printer at once unless --jobs says fewer, and never more than the descriptors left:
  // each printer under way holds one connection. When every printer fits, each keeps its
  // connection from its identification to its update; when not, each is closed after the
  // identification and opened again for the update.
  void DecideSimultaneas() {
    const std::size_t n = impressoras_.size();
    simultaneas_ = jobs_ > 0 ? std::min<std::size_t>(n, static_cast<std::size_t>(jobs_)) : n;
    const std::optional<Descritores> descritores = DescritoresDoProcesso();
    if (!descritores) return;  // no such limit here
    const std::size_t ocupados = descritores->abertos + DescritoresReservados;
    const std::size_t livres =
        descritores->limite > ocupados ? descritores->limite - ocupados : std::size_t{1};
    mantemConexoes_ = n <= livres;
    if (simultaneas_ > livres) {
      std::fprintf(stderr,
                   "Aviso: o sistema permite a este programa só %zu arquivos abertos (ulimit -n): "
                   "%zu impressoras são atendidas de cada vez, e as outras esperam por "
                   "descritores livres.\n",
                   descritores->limite, livres);
      simultaneas_ = livres;
    }
    if (!mantemConexoes_) {
      std::fprintf(stderr,
                   "Aviso: as conexões com as %zu impressoras não cabem abertas todas até a "
                   "confirmação: cada impressora se conecta de novo para a atualização. Para "
                   "atendê-las todas juntas, aumente o limite de arquivos abertos (ulimit -Hn).\n",
                   n);
    }
    std::fflush(stderr);
  }

  // Runs `etapa` for each printer of `fila`, taking turns. Told to stop, the printers still
  // waiting for their turn are not started; in the update, their outcome is told as any other's.
  void Reveza(const std::vector<std::size_t>& fila, std::function<void(std::size_t)> etapa) {
    revezamento_.Roda(fila, simultaneas_, [this, etapa = std::move(etapa)](std::size_t i) {
      if (!parar_) return etapa(i);
      AnotaInterrompida(relatorios[i]);
      if (impressoras_[i].link) impressoras_[i].link->FechaConexao();
      if (acompanhamento_) acompanhamento_->Conclui(relatorios[i]);
      Libera();
    });
  }

  // Printer `i` is done with this stage: its turn goes to the next.
  void Libera() { revezamento_.Libera(); }

  LinkEventos& Link(std::size_t i) {
    Impressora& p = impressoras_[i];
    if (!p.link) {
      p.link = std::make_unique<LinkEventos>(contexto_);
      p.link->DefineRotulo(p.destino.texto);
    }
    return *p.link;
  }

  // --- Identification ---------------------------------------------------------------------------

  void IdentificaUma(std::size_t i) {
    Link(i).Conecta(impressoras_[i].destino.endereco, impressoras_[i].destino.porta,
                    [this, i](const std::string& motivo) {
                      if (!motivo.empty()) {
                        AnotaFim(relatorios[i], ResultadoComando::NaoEncontrada,
                                 ErroNaoEncontrada(impressoras_[i].destino, motivo));
                        return Libera();
                      }
                      Procura(i, [this, i](Deteccao veredito) { Identificada(i, veredito); });
                    });
  }

  // One detection pass over the open connection, as the blocking runner makes it.
  void Procura(std::size_t i, std::function<void(Deteccao)> depois) {
    Impressora& p = impressoras_[i];
    p.identificacao = std::make_unique<MaquinaIdentificacao>(
        Identificacao{}, InicioIdentificacao::PassagemDeDeteccao, oferta_);
    p.link->Conduz(*p.identificacao, nullptr, [this, i, depois = std::move(depois)] {
      Impressora& p = impressoras_[i];
      const Deteccao veredito = p.identificacao->Veredito();
      p.id = p.identificacao->Resultado();
      p.identificacao.reset();
      depois(veredito);
    });
  }

  void Identificada(std::size_t i, Deteccao veredito) {
    Impressora& p = impressoras_[i];
    if (veredito != Deteccao::Identificada) {
      AnotaFim(relatorios[i], ResultadoComando::NaoIdentificada, ErroNaoIdentificada(veredito));
      p.link->FechaConexao();
    } else if (AnotaIdentificada(relatorios[i], p.id)) {
      aAtualizar_[i] = 1;
      if (!mantemConexoes_) p.link->FechaConexao();
    } else {
      p.link->FechaConexao();
    }
    Libera();
  }

  // --- Update -----------------------------------------------------------------------------------

  void AtualizaUma(std::size_t i) {
    Impressora& p = impressoras_[i];
    p.inicio = Clock::now();
    p.observador = acompanhamento_->Inicia(relatorios[i]);
    // The connection of its identification, kept through the confirmation, unless the printer
    // dropped it while idle (or it was closed for want of descriptors): then a new one.
    if (p.link->Aberto() && p.link->DescartaRecebidos()) return Transfere(i, true);
    Reconecta(i);
  }

  void Reconecta(std::size_t i) {
    impressoras_[i].link->Conecta(
        impressoras_[i].destino.endereco, impressoras_[i].destino.porta,
        [this, i](const std::string& motivo) {
          if (motivo.empty()) {
            // A new link settles as it does before a detection pass.
            return impressoras_[i].link->Espera(tempos::PausaAntesIdentificacao,
                                                [this, i] { Transfere(i, false); });
          }
          // Nothing was said to the printer of an update.
          const auto r = ResultadoTransferencia::ConexaoPerdida;
          AnotaTransferencia(relatorios[i], {r, std::string(Descreve(r).texto), motivo},
                             Segundos(impressoras_[i].inicio));
          Termina(i);
        });
  }

  // Printer `i`'s update has ended, its report final: it is told, and its turn goes to the next.
  void Termina(std::size_t i) {
    impressoras_[i].observador.reset();
    acompanhamento_->Conclui(relatorios[i]);
    Libera();
  }

  // `ociosa`: over the connection kept idle since the identification.
  void Transfere(std::size_t i, bool ociosa) {
    Impressora& p = impressoras_[i];
    ImagemParaEnvio imagem =
        ImagemPara([this](const ModeloImpressora& m) { return (*imagens_)(m); }, p.id);
    if (!imagem.preparada) {
      AnotaTransferencia(relatorios[i], {ResultadoTransferencia::ImagemInvalida, imagem.erro, ""},
                         Segundos(p.inicio));
      p.link->FechaConexao();
      return Termina(i);
    }
    relatorios[i].imagem = imagem.procedencia;
    p.transferencia = std::make_unique<MaquinaTransferencia>(
        NovaTransferencia(std::move(imagem.preparada), p.id, ViaLink::Rede));
    p.link->Conduz(
        *p.transferencia, p.observador.get(),
        [this, i, ociosa] {
          Impressora& p = impressoras_[i];
          const Desfecho desfecho = DesfechoDe(*p.transferencia);
          p.transferencia.reset();
          p.link->FechaConexao();
          // The idle connection was gone, though it looked open, before the printer heard of an
          // update: a new one, once.
          if (ociosa && desfecho.resultado == ResultadoTransferencia::ConexaoPerdida)
            return Reconecta(i);
          AnotaTransferencia(relatorios[i], desfecho, Segundos(p.inicio));
          // The transfer is over: the printer no longer holds the run's lock through --verify.
          p.observador.reset();
          if (verificar_ && relatorios[i].resultado == ResultadoComando::Atualizada) {
            impressoras_[i].prazoVolta = Clock::now() + EsperaVoltaMaxima;
            return ProcuraDeNovo(i);
          }
          Termina(i);
        },
        cancelamentos_[i].get());
  }

  // --verify: once a second, a new connection and a detection pass, until the printer answers
  // or the time is up.
  void ProcuraDeNovo(std::size_t i) {
    if (Clock::now() >= impressoras_[i].prazoVolta) {
      AnotaVerificacao(relatorios[i], nullptr);
      return Termina(i);
    }
    LinkEventos& link = *impressoras_[i].link;
    link.Espera(PausaEntreProcurasVolta, [this, i, &link] {
      link.Conecta(impressoras_[i].destino.endereco, impressoras_[i].destino.porta,
                   [this, i, &link](const std::string& motivo) {
                     if (!motivo.empty()) return ProcuraDeNovo(i);
                     Procura(i, [this, i, &link](Deteccao veredito) {
                       link.FechaConexao();
                       if (veredito != Deteccao::Identificada) return ProcuraDeNovo(i);
                       AnotaVerificacao(relatorios[i], &impressoras_[i].id);
                       Termina(i);
                     });
                   });
    });
  }

  // First: the printers' sockets and timers go before the loop they belong to.
  asio::io_context contexto_{1};  // one thread runs it: no locking inside
  const int jobs_;
  const OfertaFirmware oferta_;
  std::vector<Impressora> impressoras_;
  std::vector<char> aAtualizar_;
  std::size_t simultaneas_ = 1;  // printers under way at once
  bool mantemConexoes_ = true;
  Revezamento revezamento_{contexto_};
  // A request to stop, and each printer's call-off: made with the fleet, never moved, so the
  // request's thread may reach them at any moment.
  std::atomic<bool> parar_{false};
  std::vector<std::unique_ptr<Cancelamento>> cancelamentos_;

  ImagensCompartilhadas* imagens_ = nullptr;
  Acompanhamento* acompanhamento_ = nullptr;
  bool verificar_ = false;
};

}  // namespace

std::unique_ptr<Frota> FrotaEventos(const std::vector<Destino>& destinos, int jobs,
                                    const OfertaFirmware& oferta) {
  return std::make_unique<Eventos>(destinos, jobs, oferta);
}

}  // namespace zq417::cli
