#include "Canal.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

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

bool Saida::Escreve(int fd, bool socket) {
  while (!Vazia()) {
    const std::size_t n = bytes_.size() - inicio_;
    const ssize_t r = socket ? ::send(fd, bytes_.data() + inicio_, n, MSG_NOSIGNAL)
                             : ::write(fd, bytes_.data() + inicio_, n);
    if (r > 0) {
      inicio_ += static_cast<std::size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    return r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  Limpa();
  return true;
}

}  // namespace zq417::sim
