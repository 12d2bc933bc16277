// The answers a test scripts with --on STAGE=ANSWER, the way they are given (--split, --late,
// --hang-up), and which of them apply to a packet.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zq417::sim {

struct Resposta {
  enum class Tipo { Bytes, Silencio, Queda };
  Tipo tipo = Tipo::Bytes;
  std::vector<std::uint8_t> bytes;  // only for Bytes

  static Resposta Dados(std::vector<std::uint8_t> b) { return {Tipo::Bytes, std::move(b)}; }
  static Resposta Ack() { return Dados({0x06, 0x00}); }
  static Resposta Nak(std::uint8_t codigo) { return Dados({0x15, codigo}); }
};

// How an answer goes out, as a network printer may give it: in pieces some time apart (its stack
// sends each write at once, and the peer's delayed acknowledgement holds the next), late (a
// segment lost and sent again), or followed by a hang-up.
struct Forma {
  int pecas = 1;         // written in this many pieces, as even as they can be
  double intervalo = 0;  // ms between two pieces
  double atraso = 0;     // ms before the first piece, over the printer's own delay
  bool desliga = false;  // the connection is closed once the answer has left
};

// Where in the conversation an answer is given.
enum class Momento { Modelo, Versao, Entrada, Pronto, Cabecalho, Bloco, Fim };

class Roteiro {
 public:
  // Each takes one rule; returns why it was refused, or an empty text.
  std::string Acrescenta(const std::string& regra);         // STAGE=ANSWER
  std::string AcrescentaPecas(const std::string& regra);    // STAGE=PIECES:GAP_MS
  std::string AcrescentaAtraso(const std::string& regra);   // STAGE=MS
  std::string AcrescentaDesliga(const std::string& regra);  // STAGE

  // The most specific scripted answer, or null. `n1` and `n2` are the numbers a key may carry:
  // the query or writing number for model/version/header, the index and its writing for a block.
  const Resposta* Procura(Momento momento, long n1 = 0, long n2 = 0) const;
  // How the answer at that point goes out: each of its traits from the most specific rule that
  // gives it.
  Forma FormaDe(Momento momento, long n1 = 0, long n2 = 0) const;

 private:
  struct Chave {
    Momento momento;
    int numeros;  // how many of n1, n2 the key names
    long n1;
    long n2;
    auto operator<=>(const Chave&) const = default;
  };
  // One rule of --split, --late or --hang-up: only what it says.
  struct Traco {
    std::optional<int> pecas;
    std::optional<double> intervalo;
    std::optional<double> atraso;
    std::optional<bool> desliga;
  };
  static std::string LeMomento(const std::string& texto, Chave& chave);
  std::string AcrescentaTraco(const std::string& momento, const Traco& traco);
  // The keys that could name that point, the most specific first.
  static std::vector<Chave> Chaves(Momento momento, long n1, long n2);

  std::map<Chave, Resposta> regras_;
  std::map<Chave, Traco> tracos_;
};

}  // namespace zq417::sim
