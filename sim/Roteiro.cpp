/*
 * Turns scripted rules into two maps, one of answers and one of delivery traits, both keyed by
 * stage and numbers, and looks them up from the most specific key to the most general. A rule is
 * cut at its separators, its stage goes through LeMomento, and it is stored only once every part
 * has been accepted, so a refused rule changes nothing. Lookups depend on Chaves building keys
 * exactly as LeMomento does, with unused numbers at zero; otherwise stored rules would not be
 * found.
 */
#include "Roteiro.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <vector>

namespace zq417::sim {

namespace {

// Words are matched whole and in lower case. An empty "text:" or "hex:" is accepted as an answer
// of zero bytes, which is a different type from silence.
std::optional<Resposta> LeResposta(const std::string& texto) {
  if (texto == "ack") return Resposta::Ack();
  if (texto == "silence") return Resposta{Resposta::Tipo::Silencio, {}};
  if (texto == "drop") return Resposta{Resposta::Tipo::Queda, {}};
  if (texto == "garbage") return Resposta::Dados({0xA5, 0x5A, 0xFF, 0x00, 0x13});
  if (texto.starts_with("text:")) {
    const std::string corpo = texto.substr(5);
    return Resposta::Dados(std::vector<std::uint8_t>(corpo.begin(), corpo.end()));
  }
  if (texto.starts_with("hex:")) {
    std::string digitos;
    for (const char c : texto.substr(4)) {
      if (c == ' ') continue;
      // The cast matters because isxdigit is undefined for negative char values. Refusing other
      // characters here also keeps stoi below from throwing.
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      digitos += c;
    }
    if (digitos.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < digitos.size(); i += 2)
      bytes.push_back(static_cast<std::uint8_t>(std::stoi(digitos.substr(i, 2), nullptr, 16)));
    return Resposta::Dados(std::move(bytes));
  }
  return std::nullopt;
}

// Accepts plain decimal digits from 0 to 65535 and nothing around them: "12" gives 12, while
// "12a", " 12", "+12" and "65536" are refused.
std::optional<long> LeNumero(const std::string& texto) {
  long valor = 0;
  const char* fim = texto.data() + texto.size();
  const auto [p, ec] = std::from_chars(texto.data(), fim, valor);
  if (texto.empty() || ec != std::errc() || p != fim || valor < 0 || valor > 65535)
    return std::nullopt;
  return valor;
}

}  // namespace

std::string Roteiro::LeMomento(const std::string& momentoTexto, Chave& chave) {
  std::vector<std::string> partes;
  std::size_t inicio = 0;
  for (;;) {
    const auto ponto = momentoTexto.find('.', inicio);
    // For the last part ponto is npos, and substr cuts the oversized count at the end of the text.
    // "block.112.2" gives "block", "112" and "2"; an empty text still gives one empty part, so
    // partes[0] exists.
    partes.push_back(momentoTexto.substr(inicio, ponto - inicio));
    if (ponto == std::string::npos) break;
    inicio = ponto + 1;
  }
  struct Nome {
    const char* texto;
    Momento momento;
    int maxNumeros;
  };
  static constexpr Nome nomes[] = {
      {"model", Momento::Modelo, 1},     {"version", Momento::Versao, 1},
      {"entry", Momento::Entrada, 0},    {"ready", Momento::Pronto, 0},
      {"header", Momento::Cabecalho, 1}, {"block", Momento::Bloco, 2},
      {"end", Momento::Fim, 0},
  };
  for (const Nome& nome : nomes) {
    if (partes[0] != nome.texto) continue;
    const int numeros = static_cast<int>(partes.size()) - 1;
    if (numeros > nome.maxNumeros) return "too many numbers in stage '" + momentoTexto + "'";
    // The count of numbers is part of the key, which keeps "block" (every block) apart from
    // "block.0" (the first one), though n1 is 0 in both.
    chave = {nome.momento, numeros, 0, 0};
    for (int i = 0; i < numeros; ++i) {
      const auto n = LeNumero(partes[static_cast<std::size_t>(i) + 1]);
      // Query and writing numbers count from 1; a block index counts from 0.
      const bool ehIndice = nome.momento == Momento::Bloco && i == 0;
      if (!n || (!ehIndice && *n == 0)) return "bad number in stage '" + momentoTexto + "'";
      (i == 0 ? chave.n1 : chave.n2) = *n;
    }
    return {};
  }
  return "unknown stage '" + momentoTexto +
         "' (model[.N], version[.N], entry, ready, header[.N], block[.I[.W]], end)";
}

std::string Roteiro::Acrescenta(const std::string& regra) {
  // Only the first equals sign separates, so a "text:" answer may contain more of them.
  const auto igual = regra.find('=');
  if (igual == std::string::npos) return "expected STAGE=ANSWER: " + regra;
  const auto resposta = LeResposta(regra.substr(igual + 1));
  if (!resposta)
    return "unknown answer '" + regra.substr(igual + 1) +
           "' (ack, silence, garbage, drop, hex:..., text:...)";
  Chave chave{};
  if (std::string erro = LeMomento(regra.substr(0, igual), chave); !erro.empty()) return erro;
  regras_[chave] = *resposta;  // a repeated stage: the last one given wins
  return {};
}

std::string Roteiro::AcrescentaTraco(const std::string& momento, const Traco& traco) {
  Chave chave{};
  if (std::string erro = LeMomento(momento, chave); !erro.empty()) return erro;
  // Creates the entry or adds to it: --split and --late for the same stage combine, and a trait
  // given twice keeps its last value.
  Traco& t = tracos_[chave];
  if (traco.pecas) t.pecas = traco.pecas;
  if (traco.intervalo) t.intervalo = traco.intervalo;
  if (traco.atraso) t.atraso = traco.atraso;
  if (traco.desliga) t.desliga = traco.desliga;
  return {};
}

std::string Roteiro::AcrescentaPecas(const std::string& regra) {
  const auto igual = regra.find('=');
  // The colon is looked for after the equals sign: "block.3=4:20" means 4 pieces, 20 ms apart.
  // Without an equals sign the search only needs a valid start, as the rule is refused just below.
  const auto doisPontos = regra.find(':', igual == std::string::npos ? 0 : igual);
  if (igual == std::string::npos || doisPontos == std::string::npos)
    return "expected STAGE=PIECES:GAP_MS: " + regra;
  const auto pecas = LeNumero(regra.substr(igual + 1, doisPontos - igual - 1));
  const auto intervalo = LeNumero(regra.substr(doisPontos + 1));
  if (!pecas || *pecas < 1 || *pecas > 64) return "pieces must be 1 to 64: " + regra;
  if (!intervalo) return "bad gap in ms: " + regra;
  return AcrescentaTraco(regra.substr(0, igual),
                         {static_cast<int>(*pecas), static_cast<double>(*intervalo), {}, {}});
}

std::string Roteiro::AcrescentaAtraso(const std::string& regra) {
  const auto igual = regra.find('=');
  if (igual == std::string::npos) return "expected STAGE=MS: " + regra;
  const auto atraso = LeNumero(regra.substr(igual + 1));
  if (!atraso) return "bad delay in ms: " + regra;
  return AcrescentaTraco(regra.substr(0, igual), {{}, {}, static_cast<double>(*atraso), {}});
}

std::string Roteiro::AcrescentaDesliga(const std::string& regra) {
  // The whole rule is the stage. Only true is ever stored, so a specific rule cannot cancel a
  // hang-up set for the whole stage.
  return AcrescentaTraco(regra, {{}, {}, {}, true});
}

// Block 112 in its second writing gives the keys block.112.2, block.112 and block, in that order.
// Stages that take no numbers also get a key with one number; LeMomento never stores such a key
// for them, so the search falls through to the plain stage.
std::vector<Roteiro::Chave> Roteiro::Chaves(Momento momento, long n1, long n2) {
  if (momento == Momento::Bloco)
    return {{momento, 2, n1, n2}, {momento, 1, n1, 0}, {momento, 0, 0, 0}};
  return {{momento, 1, n1, 0}, {momento, 0, 0, 0}};
}

const Resposta* Roteiro::Procura(Momento momento, long n1, long n2) const {
  // The first key found wins outright. The pointer leads into regras_, so it must not outlive this
  // object.
  for (const Chave& chave : Chaves(momento, n1, n2))
    if (const auto it = regras_.find(chave); it != regras_.end()) return &it->second;
  return nullptr;
}

// Unlike Procura, this does not stop at the first key found: with --split block=2:10 and --late
// block.5=300, block 5 goes out 300 ms late in 2 pieces 10 ms apart. A trait already filled came
// from a more specific key and is left alone.
Forma Roteiro::FormaDe(Momento momento, long n1, long n2) const {
  Traco achado;
  for (const Chave& chave : Chaves(momento, n1, n2)) {
    const auto it = tracos_.find(chave);
    if (it == tracos_.end()) continue;
    const Traco& t = it->second;
    if (!achado.pecas && t.pecas) achado.pecas = t.pecas;
    if (!achado.intervalo && t.intervalo) achado.intervalo = t.intervalo;
    if (!achado.atraso && t.atraso) achado.atraso = t.atraso;
    if (!achado.desliga && t.desliga) achado.desliga = t.desliga;
  }
  // Traits that no rule gives fall back to an answer in one piece, on time, with the connection
  // kept.
  return {achado.pecas.value_or(1), achado.intervalo.value_or(0), achado.atraso.value_or(0),
          achado.desliga.value_or(false)};
}

}  // namespace zq417::sim
