/*
 * Lays out the update's outgoing packets byte by byte and sorts the printer's replies into codes.
 * The caller owns each buffer, and nothing is kept between calls. The transfer machine builds one
 * packet at a time in a shared buffer, so a resend writes the same bytes again without rebuilding
 * them.
 */
#include "Quadros.h"

#include <algorithm>
#include <cstring>

namespace zq417 {

std::uint8_t XorDe(std::span<const std::uint8_t> bytes) {
  std::uint8_t x = 0;
  for (const std::uint8_t b : bytes) x ^= b;
  return x;
}

std::uint8_t ByteVerificacao(std::span<const std::uint8_t> bytes) {
  std::uint8_t soma = 0;
  for (const std::uint8_t b : bytes) soma = static_cast<std::uint8_t>(soma + b);
  // The subtraction is done in int, so a sum of 0 gives 0x100, which the cast brings back to 0; a
  // sum of 0x2C gives 0xD4.
  return static_cast<std::uint8_t>(0x100 - soma);
}

void MontaEntrada(std::span<std::uint8_t, TamEntrada> quadro,
                  std::span<const std::uint8_t, TamDataImpr> dataImpr) {
  std::copy(std::begin(InicioEntrada), std::end(InicioEntrada), quadro.begin());
  std::copy(dataImpr.begin(), dataImpr.end(), quadro.begin() + 3);
  // Comes last because the XOR covers both copies above.
  quadro[22] = XorDe(quadro.first(22));
}

void MontaCabecalho(std::span<std::uint8_t, TamCabecalho> quadro, std::int32_t totalBlocos,
                    std::uint16_t somaFirmware) {
  quadro[0] = InicioCabecalho;
  quadro[1] = static_cast<std::uint8_t>(totalBlocos >> 8);
  quadro[2] = static_cast<std::uint8_t>(totalBlocos);
  quadro[3] = static_cast<std::uint8_t>(somaFirmware >> 8);
  quadro[4] = static_cast<std::uint8_t>(somaFirmware);
}

void MontaBloco(std::span<std::uint8_t, TamQuadroBloco> quadro, std::int32_t indice,
                std::span<const std::uint8_t, TamBloco> bloco) {
  quadro[0] = InicioBloco;
  // Only the low 16 bits travel: index 300 (0x012C) goes out as 01 2C, and 65536 would go out as
  // 0.
  quadro[1] = static_cast<std::uint8_t>(indice >> 8);
  quadro[2] = static_cast<std::uint8_t>(indice);
  std::copy(bloco.begin(), bloco.end(), quadro.begin() + 3);
  quadro[TamQuadroBloco - 1] = ByteVerificacao(quadro.first(TamQuadroBloco - 1));
}

CodigoResposta ClassificaResposta(std::span<const std::uint8_t> resposta) {
  // Guards the two indexings below; a lone 06 is therefore no acceptance.
  if (resposta.size() < 2) return CodigoResposta::Outro;
  if (resposta[0] == 0x06 && resposta[1] == 0x00) return CodigoResposta::Aceito;
  if (resposta[0] != 0x15) return CodigoResposta::Outro;
  switch (resposta[1]) {
    case 0x01:
      return CodigoResposta::Reenviar01;
    case 0x02:
      return CodigoResposta::Reenviar02;
    case 0x03:
      return CodigoResposta::Reiniciar;
    case 0x04:
      return CodigoResposta::Recusado;
    case 0x05:
      return CodigoResposta::Reenviar05;
    default:
      return CodigoResposta::Outro;
  }
}

bool RespostaPronto(std::span<const std::uint8_t> resposta) {
  // The length is tested first so that memcmp never reads past a short reply.
  return resposta.size() >= TextoPronto.size() &&
         std::memcmp(resposta.data(), TextoPronto.data(), TextoPronto.size()) == 0;
}

void CopiaVersaoEData(std::span<const std::uint8_t, TamRespostaVersao> resposta,
                      std::span<char, TamVersaoImpr> versao, std::span<char, TamDataImpr> data) {
  // No terminator is added, so the caller must go by the fixed lengths.
  std::copy_n(resposta.begin() + InicioVersaoResposta, TamVersaoImpr, versao.begin());
  std::copy_n(resposta.begin() + InicioDataResposta, TamDataImpr, data.begin());
}

}  // namespace zq417
