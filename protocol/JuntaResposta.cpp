/*
 * Gathers received bytes at the front of one area, under two marks: juntos_ ends what has come,
 * consumidos_ ends the last whole reply. Comeca() opens a read; Livre() and Recebeu() then
 * alternate until Inteira() finds the reply whole, or the bytes are dropped.
 */
#include "JuntaResposta.h"

#include <algorithm>
#include <stdexcept>

namespace zq417 {

JuntaResposta::JuntaResposta(std::span<std::uint8_t> area) : area_(area) {
  // Strictly more: a full area keeps 64 bytes, so one of exactly 64 would leave Livre() no room.
  if (area_.size() <= TamGuardadoAoEncher)
    throw std::logic_error("reply area too small to gather a reply");
}

JuntaResposta::Resposta JuntaResposta::Comeca(const Leitura& leitura) {
  // With 10 bytes gathered and 2 consumed, the last 8 move to the front and may already be the
  // reply.
  std::copy(area_.begin() + static_cast<std::ptrdiff_t>(consumidos_),
            area_.begin() + static_cast<std::ptrdiff_t>(juntos_), area_.begin());
  juntos_ -= consumidos_;
  consumidos_ = 0;
  leitura_ = leitura;
  return Inteira();
}

std::span<std::uint8_t> JuntaResposta::Livre() {
  if (juntos_ == area_.size()) {
    std::copy(area_.end() - TamGuardadoAoEncher, area_.end(), area_.begin());
    juntos_ = TamGuardadoAoEncher;
  }
  return area_.subspan(juntos_);
}

JuntaResposta::Resposta JuntaResposta::Recebeu(std::size_t n) {
  juntos_ += std::min(n, area_.size() - juntos_);
  return Inteira();
}

std::span<const std::uint8_t> JuntaResposta::Desiste() {
  return Descarta();
}

std::span<const std::uint8_t> JuntaResposta::Descarta() {
  const std::span<const std::uint8_t> foram = area_.subspan(consumidos_, juntos_ - consumidos_);
  juntos_ = consumidos_ = 0;
  return foram;
}

JuntaResposta::Resposta JuntaResposta::Inteira() {
  const std::span<const std::uint8_t> recebidos = area_.first(juntos_);
  const auto resposta = RespostaInteira(leitura_, recebidos);
  if (!resposta) return std::nullopt;
  consumidos_ = FimDaResposta(leitura_, recebidos, *resposta);
  return resposta;
}

}  // namespace zq417
