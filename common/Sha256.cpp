/*
 * Computes SHA-256 incrementally. Acrescenta gathers input in a 64-byte buffer and hands each full
 * block to Comprime, which folds it into the eight-word state. Conclui pads through the same path,
 * then writes the state out as the digest, so it must come last and once per object. Sha256Hex
 * runs the whole sequence on one span.
 */
#include "Sha256.h"

#include <algorithm>
#include <bit>

namespace zq417 {

namespace {

// The round constants: the first 32 bits of the fractional parts of the cube roots of the first
// sixty-four primes.
constexpr std::array<std::uint32_t, 64> K{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Each bit of x chooses: 1 takes the bit of y, 0 the bit of z.
constexpr std::uint32_t Ch(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return (x & y) ^ (~x & z);
}
// Each result bit is the value that at least two of the three inputs hold.
constexpr std::uint32_t Maj(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return (x & y) ^ (x & z) ^ (y & z);
}
constexpr std::uint32_t SigmaMaiusculo0(std::uint32_t x) {
  return std::rotr(x, 2) ^ std::rotr(x, 13) ^ std::rotr(x, 22);
}
constexpr std::uint32_t SigmaMaiusculo1(std::uint32_t x) {
  return std::rotr(x, 6) ^ std::rotr(x, 11) ^ std::rotr(x, 25);
}
// Unlike the uppercase pair, the last term is a shift, not a rotation: the low bits fall off.
constexpr std::uint32_t Sigma0(std::uint32_t x) {
  return std::rotr(x, 7) ^ std::rotr(x, 18) ^ (x >> 3);
}
constexpr std::uint32_t Sigma1(std::uint32_t x) {
  return std::rotr(x, 17) ^ std::rotr(x, 19) ^ (x >> 10);
}

}  // namespace

void Sha256::Comprime(const std::uint8_t* bloco) {
  // The message schedule: sixteen big-endian words of the block, then forty-eight derived.
  std::array<std::uint32_t, 64> w;
  for (int t = 0; t < 16; ++t)
    w[t] = std::uint32_t{bloco[4 * t]} << 24 | std::uint32_t{bloco[4 * t + 1]} << 16 |
           std::uint32_t{bloco[4 * t + 2]} << 8 | std::uint32_t{bloco[4 * t + 3]};
  // Sums wrap modulo 2^32, as the hash requires. The first derived word, w[16], comes from w[14],
  // w[9], w[1] and w[0].
  for (int t = 16; t < 64; ++t) w[t] = Sigma1(w[t - 2]) + w[t - 7] + Sigma0(w[t - 15]) + w[t - 16];

  // Copies, not references: estado_ must keep its old value for the addition after the rounds.
  auto [a, b, c, d, e, f, g, h] = estado_;
  for (int t = 0; t < 64; ++t) {
    const std::uint32_t t1 = h + SigmaMaiusculo1(e) + Ch(e, f, g) + K[t] + w[t];
    const std::uint32_t t2 = SigmaMaiusculo0(a) + Maj(a, b, c);
    // Shifted from h down to a, so that each variable is read before it is overwritten; t1 and t2
    // already hold what they need.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  const std::array<std::uint32_t, 8> rodada{a, b, c, d, e, f, g, h};
  for (int i = 0; i < 8; ++i) estado_[i] += rodada[i];
}

// On return noBloco_ is below 64, so the next call has room and the loop advances. Adding 100
// bytes to a new object compresses 64 and leaves 36 buffered.
void Sha256::Acrescenta(std::span<const std::uint8_t> dados) {
  total_ += dados.size();
  while (!dados.empty()) {
    const std::size_t cabe = std::min(dados.size(), bloco_.size() - noBloco_);
    std::copy_n(dados.begin(), cabe, bloco_.begin() + static_cast<std::ptrdiff_t>(noBloco_));
    noBloco_ += cabe;
    dados = dados.subspan(cabe);
    if (noBloco_ == bloco_.size()) {
      Comprime(bloco_.data());
      noBloco_ = 0;
    }
  }
}

Sha256::Resumo Sha256::Conclui() {
  // Padding: a one bit, zero bits up to 8 bytes short of a block's end, then the message's length
  // in bits, big-endian. When fewer than 9 bytes are left in the block, the padding takes one more.
  const std::uint64_t bits = total_ * 8;
  const std::uint8_t um = 0x80;
  // The bit count was taken before this call, because Acrescenta adds the padding to total_ too.
  Acrescenta({&um, 1});
  const std::uint8_t zero = 0;
  while (noBloco_ != 56) Acrescenta({&zero, 1});
  std::array<std::uint8_t, 8> comprimento;
  for (int i = 0; i < 8; ++i) comprimento[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  // These bytes fill positions 56 to 63, which triggers the last Comprime. For a 3-byte message
  // the length is 24 bits, so they are seven zeros and 0x18.
  Acrescenta(comprimento);

  Resumo resumo;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j)
      resumo[4 * i + j] = static_cast<std::uint8_t>(estado_[i] >> (24 - 8 * j));
  return resumo;
}

std::string Sha256Hex(std::span<const std::uint8_t> dados) {
  Sha256 sha;
  sha.Acrescenta(dados);
  static constexpr char Digitos[] = "0123456789abcdef";
  std::string texto;
  for (const std::uint8_t b : sha.Conclui()) {
    // High half first: 0xB4 gives "b4", and a byte below 16 keeps its leading zero.
    texto += Digitos[b >> 4];
    texto += Digitos[b & 0x0F];
  }
  return texto;
}

}  // namespace zq417
