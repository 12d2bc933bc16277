// The draws of a simulated run, all from one seed: the same seed gives the same run, byte for byte
// and microsecond for microsecond, on any machine and with any standard library (the standard's
// distributions are not the same everywhere, so none is used).
#pragma once

#include <cstdint>
#include <string_view>

namespace zq417::simulacao {

class Sorteio {
 public:
  explicit Sorteio(std::uint64_t semente) : estado_(semente) {}

  // SplitMix64: small, fast, and good enough for where a fault lands.
  std::uint64_t Proximo() {
    std::uint64_t z = (estado_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // From `minimo` to `maximo`, both included.
  std::int64_t Entre(std::int64_t minimo, std::int64_t maximo) {
    if (maximo <= minimo) return minimo;
    const auto faixa = static_cast<std::uint64_t>(maximo - minimo) + 1;
    return minimo + static_cast<std::int64_t>(Proximo() % faixa);
  }
  // True `vezes` times in `em`, on average.
  bool Chance(std::uint64_t vezes, std::uint64_t em) { return em != 0 && Proximo() % em < vezes; }

 private:
  std::uint64_t estado_;
};

// A seed for one part of a run, from the run's seed and the part's name and number: a printer's
// link keeps its draws whatever the other printers draw.
inline std::uint64_t SementeDe(std::uint64_t semente, std::string_view nome,
                               std::uint64_t numero = 0) {
  std::uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a over the name
  for (const char c : nome) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001B3ull;
  }
  Sorteio s(semente ^ h ^ (numero * 0x9E3779B97F4A7C15ull));
  return s.Proximo();
}

}  // namespace zq417::simulacao
