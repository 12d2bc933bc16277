#include "Canal.h"

namespace zq417::sim {

std::optional<double> Canal::ProximoPrazo() const {
  return impressora_->ProximoPrazo();
}

void Canal::Avanca(double agora) {
  acoes_.clear();
  impressora_->Avanca(agora, acoes_);
  for (const Acao& acao : acoes_) {
    switch (acao.tipo) {
      case Acao::Tipo::Envia:
        Envia(acao.bytes);
        break;
      case Acao::Tipo::Derruba:
        Derruba(agora);
        anfitriao_.PedeRegistro(agora);
        break;
      case Acao::Tipo::Reinicia:
        Reinicia(agora);
        break;
      case Acao::Tipo::FimAtendido:
        fimPendente_ = true;
        break;
      case Acao::Tipo::GravaRegistro:
        anfitriao_.PedeRegistro(agora);
        break;
      case Acao::Tipo::GravaImagem:
        anfitriao_.GravaImagem(impressora_->Indice(), impressora_->Imagem());
        break;
    }
  }
  if (fimPendente_ && Escoado(agora)) {
    fimPendente_ = false;
    fimAtendido_ = true;
  }
}

void Saida::Acrescenta(std::span<const std::uint8_t> bytes, std::size_t limite) {
  if (inicio_ == bytes_.size()) Limpa();
  // Nobody is reading: what does not fit is lost, as on a wire with nobody listening.
  if (bytes_.size() - inicio_ + bytes.size() > limite) return;
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

bool Saida::Escreve(const std::function<long(const std::uint8_t*, std::size_t)>& escreve) {
  while (!Vazia()) {
    const long r = escreve(bytes_.data() + inicio_, bytes_.size() - inicio_);
    if (r > 0) {
      inicio_ += static_cast<std::size_t>(r);
      continue;
    }
    return r == NadaAgora;
  }
  Limpa();
  return true;
}

}  // namespace zq417::sim
