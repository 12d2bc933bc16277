// SHA-256 of a run of bytes, so that a technician can compare an image with a published checksum.
// Written from the hash's definition (FIPS 180-4): the Windows programs are linked statically and
// take no cryptographic library for one digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zq417 {

class Sha256 {
 public:
  using Resumo = std::array<std::uint8_t, 32>;

  // Bytes in any number of pieces: the digest is that of all of them in order.
  void Acrescenta(std::span<const std::uint8_t> dados);
  // The digest of everything added. Ends the object's use: nothing is added after.
  Resumo Conclui();

 private:
  void Comprime(const std::uint8_t* bloco);

  // The initial hash value: the first 32 bits of the fractional parts of the square roots of the
  // first eight primes.
  std::array<std::uint32_t, 8> estado_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<std::uint8_t, 64> bloco_{};  // a block not yet complete
  std::size_t noBloco_ = 0;               // bytes of it filled
  std::uint64_t total_ = 0;               // bytes added in all
};

// The digest in lowercase hexadecimal, 64 characters, as sha256sum prints it.
std::string Sha256Hex(std::span<const std::uint8_t> dados);

}  // namespace zq417
