/*
 * Carries out the printer's due acts through the transport's virtual methods, then sets one timer
 * for the next deadline. That timer calls Avanca again, so the cycle continues between events.
 * Saida keeps bytes in two buffers, so gathering never disturbs a batch being written.
 */
#include "Canal.h"

namespace zq417::sim {

std::optional<double> Canal::ProximoPrazo() const {
  return impressora_->ProximoPrazo();
}

void Canal::Avanca(double agora) {
  atos_.clear();
  impressora_->Avanca(agora, atos_);
  for (const Ato& ato : atos_) {
    switch (ato.tipo) {
      case Ato::Tipo::Envia:
        Envia(ato.bytes);
        break;
      case Ato::Tipo::Derruba:
        Derruba(agora);
        anfitriao_.PedeRegistro(agora);
        break;
      case Ato::Tipo::Desliga:
        Desliga(agora);
        anfitriao_.PedeRegistro(agora);
        break;
      case Ato::Tipo::Reinicia:
        Reinicia(agora);
        break;
      case Ato::Tipo::FimAtendido:
        fimPendente_ = true;
        break;
      case Ato::Tipo::GravaRegistro:
        anfitriao_.PedeRegistro(agora);
        break;
      case Ato::Tipo::GravaImagem:
        anfitriao_.GravaImagem(impressora_->Indice(), impressora_->Imagem());
        break;
    }
  }
  // An end stays pending across calls until the output has drained; the host is told only of the
  // first.
  if (fimPendente_ && Escoado(agora)) {
    fimPendente_ = false;
    if (!fimAtendido_) {
      fimAtendido_ = true;
      anfitriao_.FimAtendido();
    }
  }
  ArmaRelogio();
}

void Canal::ArmaRelogio() {
  const std::optional<double> prazo = ProximoPrazo();
  if (prazo == prazoArmado_) return;
  prazoArmado_ = prazo;
  ++esperaRelogio_;
  if (!prazo) {
    relogio_.cancel();
    return;
  }
  relogio_.expires_at(anfitriao_.Instante(*prazo));  // calls off the earlier wait
  relogio_.async_wait([this, espera = esperaRelogio_](const std::error_code& erro) {
    if (erro || espera != esperaRelogio_) return;
    // Cleared first, or an unchanged deadline would pass for already armed and get no new wait.
    prazoArmado_.reset();
    Avanca(anfitriao_.Agora());
  });
}

void Saida::Acrescenta(std::span<const std::uint8_t> bytes, std::size_t limite) {
  // All or nothing: with a limit of 10 and 6 held, 5 new bytes are all dropped.
  if (fora_.size() + espera_.size() + bytes.size() > limite) return;
  espera_.insert(espera_.end(), bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> Saida::ProximoLote() {
  if (!fora_.empty() || espera_.empty()) return {};
  // fora_ is empty here, so the swap also empties espera_.
  fora_.swap(espera_);
  return fora_;
}

}  // namespace zq417::sim
