#include "RedeSimulada.h"

#include <asio/error.hpp>

#include "link/PortaSerial.h"

namespace zq417::simulacao {

namespace {

// A serial port whose far side is a simulated line: a read returns as soon as bytes have arrived,
// or after the line's quiet (tempos::LeituraSerial) with none, as the platform's port does; the
// clock moves on meanwhile. A line whose cable is out fails every read and write.
class PortaSerialSimulada final : public PortaSerial {
 public:
  explicit PortaSerialSimulada(std::shared_ptr<LigacaoSimulada> ligacao)
      : ligacao_(std::move(ligacao)) {}
  ~PortaSerialSimulada() override { ligacao_->Fecha(); }

  int Le(std::uint8_t* destino, int n) override {
    LigacaoSimulada& l = *ligacao_;
    LacoVirtual& laco = l.Laco();
    EsperaAte(laco, laco.Agora() + tempos::LeituraSerial, [&l] {
      return l.Disponiveis() > 0 || l.Situacao() != LigacaoSimulada::Estado::Aberta;
    });
    if (l.Situacao() == LigacaoSimulada::Estado::Caiu) return -1;
    return static_cast<int>(l.Le(std::span(destino, static_cast<std::size_t>(n))));
  }
  int Escreve(const std::uint8_t* dados, int n) override {
    if (!ligacao_->Escreve(std::span(dados, static_cast<std::size_t>(n)))) return -1;
    return n;
  }
  bool Limpa() override {
    ligacao_->DescartaRecebidos();
    return true;
  }
  // As on a pseudo-terminal: no modem lines.
  bool DefineRTS(bool) override { return false; }

 private:
  std::shared_ptr<LigacaoSimulada> ligacao_;
};

// A blocking TCP connection over a simulated link: a receive waits, moving the clock, until bytes
// arrive, the printer's end of the connection does, or its bound.
class ConexaoSimulada final : public ConexaoRede {
 public:
  explicit ConexaoSimulada(std::shared_ptr<LigacaoSimulada> ligacao)
      : ligacao_(std::move(ligacao)) {}
  ~ConexaoSimulada() override { ligacao_->Fecha(); }

  int SendBuf(const std::uint8_t* dados, int n) override {
    if (!conectada_) return 0;
    if (ligacao_->Situacao() == LigacaoSimulada::Estado::Quebrada) Perdida("send");
    // A connection the printer closed still takes a packet; nobody reads it.
    ligacao_->Escreve(std::span(dados, static_cast<std::size_t>(n)));
    return n;
  }
  int ReceiveBuf(std::uint8_t* destino, int n, std::chrono::milliseconds limite) override {
    if (!conectada_) return FechadaPeloParceiro;
    LigacaoSimulada& l = *ligacao_;
    LacoVirtual& laco = l.Laco();
    EsperaAte(laco, laco.Agora() + limite, [&l] {
      return l.Disponiveis() > 0 || l.Situacao() != LigacaoSimulada::Estado::Aberta;
    });
    if (const int lidos = Toma(destino, n); lidos > 0) return lidos;
    switch (l.Situacao()) {
      case LigacaoSimulada::Estado::Aberta:
        return TempoEsgotado;
      case LigacaoSimulada::Estado::Quebrada:
        Perdida("recv");
      default:
        conectada_ = false;
        return FechadaPeloParceiro;
    }
  }
  int RecebeSemEsperar(std::uint8_t* destino, int n) override {
    if (!conectada_) return 0;
    if (const int lidos = Toma(destino, n); lidos > 0) return lidos;
    if (ligacao_->Situacao() != LigacaoSimulada::Estado::Aberta) conectada_ = false;
    return 0;
  }
  bool Conectada() const override { return conectada_; }
  void Interrompe() override { conectada_ = false; }

 private:
  int Toma(std::uint8_t* destino, int n) {
    return static_cast<int>(ligacao_->Le(std::span(destino, static_cast<std::size_t>(n))));
  }
  [[noreturn]] void Perdida(const char* api) {
    conectada_ = false;
    throw ErroDeSocket(asio::error::connection_reset, api);
  }

  std::shared_ptr<LigacaoSimulada> ligacao_;
  bool conectada_ = true;
};

}  // namespace

// --- ImpressoraSimulada --------------------------------------------------------------------------

ImpressoraSimulada::ImpressoraSimulada(LacoVirtual& laco, TipoLigacao tipo, int indice,
                                       const sim::ConfigImpressora& config, sim::Registro& registro)
    : laco_(laco),
      tipo_(tipo),
      indice_(indice),
      impressora_(indice, config, registro),
      prazo_(laco, [this] { Avanca(); }) {}

ImpressoraSimulada::~ImpressoraSimulada() {
  // A link may outlive its printer, in the hands of the updater's side.
  if (ligacao_) ligacao_->aoChegarNaImpressora = nullptr, ligacao_->aoFecharAtualizador = nullptr;
}

void ImpressoraSimulada::Liga(std::shared_ptr<LigacaoSimulada> ligacao) {
  // A serial printer has one line, opened again as often as the updater likes; a network printer
  // serves its connections one after another.
  if (tipo_ == TipoLigacao::Tcp && ligacao_) {
    espera_.push_back(std::move(ligacao));
    return;
  }
  if (ligacao_) ligacao_->aoChegarNaImpressora = nullptr, ligacao_->aoFecharAtualizador = nullptr;
  ligacao_ = std::move(ligacao);
  LigacaoSimulada* const propria = ligacao_.get();
  ligacao_->aoChegarNaImpressora = [this](std::span<const std::uint8_t> bytes) {
    impressora_.Recebe(bytes, laco_.Ms());
    // Answers due at once go before anything else arrives, in the order a printer gives them.
    Avanca();
  };
  ligacao_->aoFecharAtualizador = [this, propria] {
    if (ligacao_.get() == propria) Solta();
  };
  if (tipo_ == TipoLigacao::Tcp) {
    ++conexoes_;
    impressora_.Conecta(laco_.Ms());
  }
}

void ImpressoraSimulada::Avanca() {
  // The printer keeps its times in milliseconds as doubles, the loop to the microsecond: a time
  // the loop rounded is taken as the printer's own, or the printer would find it not yet due.
  double agora = laco_.Ms();
  if (const auto prazo = impressora_.ProximoPrazo();
      prazo && laco_.InstanteDe(*prazo) <= laco_.Agora())
    agora = std::max(agora, *prazo);
  atos_.clear();
  impressora_.Avanca(agora, atos_);
  for (const sim::Ato& ato : atos_) {
    switch (ato.tipo) {
      case sim::Ato::Tipo::Envia:
        if (ligacao_) ligacao_->EscreveDaImpressora(ato.bytes);
        break;
      case sim::Ato::Tipo::Derruba:
        if (tipo_ == TipoLigacao::Serial) caboSolto_ = true;
        if (ligacao_) {
          ligacao_->DerrubaDaImpressora();
          Solta();
        }
        break;
      case sim::Ato::Tipo::Desliga:
        if (tipo_ == TipoLigacao::Serial) caboSolto_ = true;
        if (ligacao_) {
          ligacao_->DesligaDaImpressora();
          Solta();
        }
        break;
      case sim::Ato::Tipo::Reinicia:
        // A network printer that restarts drops its connection; a USB one comes back on the same
        // port.
        if (tipo_ == TipoLigacao::Tcp && ligacao_) {
          ligacao_->DesligaDaImpressora();
          Solta();
        }
        break;
      case sim::Ato::Tipo::GravaImagem: {
        const auto imagem = impressora_.Imagem();
        recebida_.assign(imagem.begin(), imagem.end());
        break;
      }
      case sim::Ato::Tipo::FimAtendido:
      case sim::Ato::Tipo::GravaRegistro:
        break;
    }
  }
  Remarca();
}

void ImpressoraSimulada::Remarca() {
  if (const auto prazo = impressora_.ProximoPrazo())
    prazo_.Marca(laco_.InstanteDe(*prazo));
  else
    prazo_.Desmarca();
}

void ImpressoraSimulada::Solta() {
  ligacao_->aoChegarNaImpressora = nullptr;
  ligacao_->aoFecharAtualizador = nullptr;
  ligacao_ = nullptr;
  impressora_.Desconecta(laco_.Ms());
  Remarca();
  if (espera_.empty()) return;
  std::shared_ptr<LigacaoSimulada> proxima = std::move(espera_.front());
  espera_.pop_front();
  Liga(std::move(proxima));
}

// --- RedeSimulada --------------------------------------------------------------------------------

RedeSimulada::RedeSimulada(LacoVirtual& laco, std::uint64_t semente, int impressoras,
                           bool guardaQuadros, bool rastreia)
    : laco_(laco),
      semente_(semente),
      sorteio_(SementeDe(semente, "conexoes")),
      registro_(impressoras, guardaQuadros),
      rastreia_(rastreia),
      impressoras_(static_cast<std::size_t>(impressoras)),
      ligacoes_(static_cast<std::size_t>(impressoras), 0),
      escritas_(static_cast<std::size_t>(impressoras)) {}

ImpressoraSimulada& RedeSimulada::PoeNaRede(int indice, const std::string& endereco, int porta,
                                            const sim::ConfigImpressora& config) {
  auto& lugar = impressoras_.at(static_cast<std::size_t>(indice));
  lugar = std::make_unique<ImpressoraSimulada>(laco_, TipoLigacao::Tcp, indice, config, registro_);
  naRede_[{endereco, porta}] = lugar.get();
  return *lugar;
}

ImpressoraSimulada& RedeSimulada::PoeNaSerial(int indice, const std::string& caminho,
                                              const sim::ConfigImpressora& config) {
  auto& lugar = impressoras_.at(static_cast<std::size_t>(indice));
  lugar =
      std::make_unique<ImpressoraSimulada>(laco_, TipoLigacao::Serial, indice, config, registro_);
  naSerial_[caminho] = lugar.get();
  return *lugar;
}

void RedeSimulada::Recusa(const std::string& endereco, int porta) {
  recusam_[{endereco, porta}] = true;
}

ImpressoraSimulada* RedeSimulada::Impressora(int indice) {
  return impressoras_.at(static_cast<std::size_t>(indice)).get();
}

std::shared_ptr<LigacaoSimulada> RedeSimulada::NovaLigacao(ImpressoraSimulada& impressora) {
  const int indice = impressora.Indice();
  const int numero = ligacoes_.at(static_cast<std::size_t>(indice))++;
  const Perturbacoes p = perturbacoes                               ? *perturbacoes
                         : impressora.Tipo() == TipoLigacao::Serial ? Perturbacoes::Serial()
                                                                    : Perturbacoes::Tcp();
  return std::make_shared<LigacaoSimulada>(
      laco_, impressora.Tipo(), indice,
      SementeDe(semente_, "ligacao", (static_cast<std::uint64_t>(indice) << 20) + numero), p,
      &escritas_.at(static_cast<std::size_t>(indice)), rastreia_ ? &rastro_ : nullptr);
}

RedeSimulada::Tentativa RedeSimulada::Tenta(const std::string& endereco, int porta) {
  Tentativa t;
  // A round trip on a local network: a fraction of a millisecond to a few.
  t.ida = std::chrono::microseconds(sorteio_.Entre(100, 3000));
  if (const auto it = naRede_.find({endereco, porta}); it != naRede_.end()) {
    t.ligacao = NovaLigacao(*it->second);
  } else if (recusam_.count({endereco, porta}) != 0) {
    t.erro = asio::error::connection_refused;
  }
  return t;
}

void RedeSimulada::Completa(const Tentativa& tentativa) {
  if (tentativa.ligacao) Impressora(tentativa.ligacao->Impressora())->Liga(tentativa.ligacao);
}

std::unique_ptr<ConexaoRede> RedeSimulada::ConectaTcp(const std::string& endereco, int porta,
                                                      std::chrono::milliseconds limite,
                                                      std::string* erro) {
  const Tentativa t = Tenta(endereco, porta);
  if (!t.ligacao && !t.erro) {
    laco_.AvancaAte(laco_.Agora() + limite);
    if (erro) *erro = MotivoFalhaConexao(asio::error::timed_out);
    return nullptr;
  }
  laco_.AvancaAte(laco_.Agora() + t.ida);
  if (t.erro) {
    if (erro) *erro = MotivoFalhaConexao(t.erro.value());
    return nullptr;
  }
  Completa(t);
  return std::make_unique<ConexaoSimulada>(t.ligacao);
}

PrinterLink::AbridorSerial RedeSimulada::AbridorSerial() {
  return [this](const std::string& caminho, std::uint32_t,
                std::string* erro) -> std::unique_ptr<PortaSerial> {
    const auto it = naSerial_.find(caminho);
    if (it == naSerial_.end() || it->second->CaboSolto()) {
      if (erro) *erro = "No such file or directory";
      return nullptr;
    }
    auto ligacao = NovaLigacao(*it->second);
    it->second->Liga(ligacao);
    return std::make_unique<PortaSerialSimulada>(std::move(ligacao));
  };
}

}  // namespace zq417::simulacao
