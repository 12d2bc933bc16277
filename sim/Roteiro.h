// The answers a test scripts with --on STAGE=ANSWER, and which of them applies to a packet.
#pragma once

#include <cstdint>
#include <map>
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

// Where in the conversation an answer is given.
enum class Etapa { Modelo, Versao, Entrada, Pronto, Cabecalho, Bloco, Fim };

class Roteiro {
 public:
  // Takes one "STAGE=ANSWER"; returns why it was refused, or an empty text.
  std::string Acrescenta(const std::string& regra);

  // The most specific scripted answer, or null. `n1` and `n2` are the numbers a key may carry:
  // the query or writing number for model/version/header, the index and its writing for a block.
  const Resposta* Procura(Etapa etapa, long n1 = 0, long n2 = 0) const;

 private:
  struct Chave {
    Etapa etapa;
    int numeros;  // how many of n1, n2 the key names
    long n1;
    long n2;
    auto operator<=>(const Chave&) const = default;
  };
  const Resposta* Acha(const Chave& chave) const;

  std::map<Chave, Resposta> regras_;
};

}  // namespace zq417::sim
