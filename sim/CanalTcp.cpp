// A network printer: a listening socket on the loopback address and at most one peer at a time.
#include "Canal.h"

namespace zq417::sim {

namespace {

constexpr std::size_t LimiteSaidaTcp = 16 * 1024 * 1024;

class CanalTcp final : public Canal {
 public:
  CanalTcp(Soquete escuta, std::unique_ptr<ImpressoraEmulada> impressora, Anfitriao& anfitriao)
      : Canal(std::move(impressora), anfitriao), escuta_(escuta) {}
  ~CanalTcp() override {
    if (par_ != SemSoquete) FechaSoquete(par_);
    FechaSoquete(escuta_);
  }

  void Observa(std::vector<Sondado>& fds) const override {
    // While a peer is served, later ones wait in the listen backlog.
    if (par_ == SemSoquete)
      fds.push_back({escuta_, POLLIN, 0});
    else
      fds.push_back({par_, static_cast<short>(POLLIN | (saida_.Vazia() ? 0 : POLLOUT)), 0});
  }

  void Trata(std::span<const Sondado> fds, double agora) override {
    const short revents = fds[0].revents;
    if (!revents) return;
    if (par_ == SemSoquete) {
      par_ = Aceita(escuta_);
      return;
    }
    if (revents & POLLOUT) {
      if (!EscreveSaida()) return Fecha(agora);
    }
    if (revents & (POLLIN | POLLHUP | POLLERR)) Le(agora);
  }

 protected:
  void Envia(std::span<const std::uint8_t> bytes) override {
    if (par_ == SemSoquete) return;
    saida_.Acrescenta(bytes, LimiteSaidaTcp);
    // A failed write shows again as a hang-up at the next poll.
    EscreveSaida();
  }
  void Derruba(double agora) override { Fecha(agora); }
  void Reinicia(double agora) override { Fecha(agora); }
  bool Escoado(double) override { return par_ == SemSoquete || saida_.Vazia(); }

 private:
  bool EscreveSaida() {
    return saida_.Escreve(
        [this](const std::uint8_t* dados, std::size_t n) { return EnviaSoquete(par_, dados, n); });
  }

  void Le(double agora) {
    std::uint8_t buf[16384];
    // Bounded, so one busy peer does not starve the other printers.
    for (int rodada = 0; rodada < 8 && par_ != SemSoquete; ++rodada) {
      const long r = Recebe(par_, buf, sizeof buf);
      if (r > 0) {
        impressora_->Recebe(std::span<const std::uint8_t>(buf, static_cast<std::size_t>(r)), agora);
        // Answers due at once go out before more is read, in the order a printer would give them.
        Avanca(agora);
        continue;
      }
      if (r == NadaAgora) return;
      return Fecha(agora);  // closed by the peer, or reset
    }
  }

  void Fecha(double agora) {
    if (par_ == SemSoquete) return;
    FechaSoquete(par_);
    par_ = SemSoquete;
    saida_.Limpa();
    impressora_->Desconecta(agora);
  }

  Soquete escuta_;
  Soquete par_ = SemSoquete;
  Saida saida_;
};

}  // namespace

std::unique_ptr<Canal> CriaCanalTcp(int porta, std::unique_ptr<ImpressoraEmulada> impressora,
                                    Anfitriao& anfitriao, int* portaEscolhida, std::string* erro) {
  const Soquete escuta = CriaEscuta(porta, portaEscolhida, erro);
  if (escuta == SemSoquete) return nullptr;
  return std::make_unique<CanalTcp>(escuta, std::move(impressora), anfitriao);
}

}  // namespace zq417::sim
