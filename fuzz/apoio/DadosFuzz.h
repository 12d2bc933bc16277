// What every fuzz target shares: the input read as a script of bytes and length-prefixed pieces,
// and the check that stops the run on a broken promise.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// A broken invariant is a crash to libFuzzer: it keeps the input and stops. Checked in every build
// type, so it never compiles away the way assert does.
#define EXIGE(condicao)                                                                     \
  do {                                                                                      \
    if (!(condicao)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condicao); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)

namespace zq417::fuzz {

using Bytes = std::vector<std::uint8_t>;

// Reads the fuzz input front to back. Past its end every read gives zeros or nothing, so any
// input, however short, is a whole script.
class LeitorDados {
 public:
  LeitorDados(const std::uint8_t* dados, std::size_t tamanho) : dados_(dados), fim_(tamanho) {}

  bool Vazio() const { return pos_ >= fim_; }
  std::size_t Restam() const { return fim_ - pos_; }

  std::uint8_t Byte() { return Vazio() ? 0 : dados_[pos_++]; }
  // Big-endian, as the printer's two-byte numbers.
  std::uint16_t Numero16() {
    const std::uint16_t alto = Byte();
    return static_cast<std::uint16_t>(alto << 8 | Byte());
  }
  // Up to `n` bytes: fewer when the input ends first.
  Bytes Pedaco(std::size_t n) {
    const std::size_t k = std::min(n, Restam());
    Bytes pedaco(dados_ + pos_, dados_ + pos_ + k);
    pos_ += k;
    return pedaco;
  }
  std::string Texto(std::size_t n) {
    const Bytes b = Pedaco(n);
    return std::string(b.begin(), b.end());
  }
  Bytes Resto() { return Pedaco(Restam()); }

 private:
  const std::uint8_t* dados_;
  std::size_t pos_ = 0;
  std::size_t fim_;
};

}  // namespace zq417::fuzz
