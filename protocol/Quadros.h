// The printer's packets and reply codes: pure functions over bytes, shared by the updater and the
// printer emulator. Two-byte numbers are big-endian, high byte first.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "Catalogo.h"

namespace zq417 {

inline constexpr std::array<std::uint8_t, 2> ConsultaModelo{0x1B, 0xC3};
inline constexpr std::array<std::uint8_t, 2> ConsultaVersao{0x1B, 0xC7};

inline constexpr int TamVersaoImpr = 8;  // the printer's firmware version text
inline constexpr int TamDataImpr = 19;   // the printer's firmware date field
inline constexpr int TamEntrada = 23;
inline constexpr int TamCabecalho = 5;
inline constexpr int TamQuadroBloco = 3 + TamBloco + 1;  // 1028
inline constexpr int TamFim = 3;

inline constexpr std::uint8_t InicioEntrada[3] = {0x1C, 0x4D, 0xC7};
inline constexpr std::uint8_t InicioCabecalho = 0x02;
inline constexpr std::uint8_t InicioBloco = 0x01;
inline constexpr std::array<std::uint8_t, TamFim> QuadroFim{0x03, 0x00, 0x00};

// The printer announces it is ready for the image with a reply that begins with this text.
inline constexpr std::string_view TextoPronto = "DEADBEEF";

// Update entry: 1C 4D C7, the 19 bytes of the date field, and the XOR of the 22 bytes before it.
void MontaEntrada(std::span<std::uint8_t, TamEntrada> quadro,
                  std::span<const std::uint8_t, TamDataImpr> dataImpr);
// Header: 02, TotalBlocos, SomaFirmware.
void MontaCabecalho(std::span<std::uint8_t, TamCabecalho> quadro, std::int32_t totalBlocos,
                    std::uint16_t somaFirmware);
// Block: 01, index, the block's 1024 bytes, and a check byte that makes all 1028 bytes add up to
// 0 modulo 256.
void MontaBloco(std::span<std::uint8_t, TamQuadroBloco> quadro, std::int32_t indice,
                std::span<const std::uint8_t, TamBloco> bloco);

std::uint8_t XorDe(std::span<const std::uint8_t> bytes);
// The two's complement of the 8-bit sum of the bytes.
std::uint8_t ByteVerificacao(std::span<const std::uint8_t> bytes);

// The printer's two-byte replies, judged by the first two bytes of the reply area.
enum class CodigoResposta {
  Aceito,      // 06 00
  Reenviar01,  // 15 01
  Reenviar02,  // 15 02
  Reiniciar,   // 15 03
  Recusado,    // 15 04
  Reenviar05,  // 15 05
  Outro,       // anything else
};
CodigoResposta ClassificaResposta(std::span<const std::uint8_t> resposta);

// True when the reply begins with the ready text, at its very first byte.
bool RespostaPronto(std::span<const std::uint8_t> resposta);

// The version reply: byte 0 is not examined, bytes 1 to 8 hold the version text, bytes 9 to 11 are
// not examined, bytes 12 to 30 hold the date field (dd/mm/yyyy first). Copies those bytes as they
// are, zero bytes included.
inline constexpr int InicioVersaoResposta = 1;
inline constexpr int InicioDataResposta = 12;
inline constexpr int TamRespostaVersao = InicioDataResposta + TamDataImpr;  // the bytes examined
void CopiaVersaoEData(std::span<const std::uint8_t, TamRespostaVersao> resposta,
                      std::span<char, TamVersaoImpr> versao, std::span<char, TamDataImpr> data);

}  // namespace zq417
