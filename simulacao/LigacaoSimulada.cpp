#include "LigacaoSimulada.h"

#include <algorithm>
#include <cstdio>

namespace zq417::simulacao {

namespace {
// The longest piece the trace writes out byte by byte: every reply and query, and the update entry.
constexpr std::size_t TamTrechoRastreado = 32;
}  // namespace

Perturbacoes Perturbacoes::Serial() {
  Perturbacoes p;
  p.paraImpressora.atrasoMinimo = microseconds(50);
  p.paraImpressora.atrasoMaximo = microseconds(2000);
  p.paraImpressora.pedacosMaximos = 3;
  p.paraImpressora.intervaloMaximo = microseconds(3000);
  p.paraAtualizador = p.paraImpressora;
  p.paraAtualizador.intervaloMaximo = microseconds(8000);
  return p;
}

Perturbacoes Perturbacoes::Tcp() {
  Perturbacoes p;
  p.paraImpressora.atrasoMinimo = microseconds(50);
  p.paraImpressora.atrasoMaximo = microseconds(3000);
  p.paraImpressora.pedacosMaximos = 2;
  p.paraImpressora.intervaloMaximo = microseconds(5000);
  p.paraAtualizador = p.paraImpressora;
  p.paraAtualizador.pedacosMaximos = 4;
  p.paraAtualizador.intervaloMaximo = microseconds(20000);
  p.paraAtualizador.tardiaUmEm = 200;
  p.paraAtualizador.tardiaMinima = microseconds(200000);
  p.paraAtualizador.tardiaMaxima = microseconds(1500000);
  return p;
}

// --- Via -----------------------------------------------------------------------------------------

LigacaoSimulada::Via::Via(LigacaoSimulada& dona, std::function<void(Peca&)> entrega)
    : dona_(dona),
      prazo_(dona.laco_,
             [this] {
               // What arrives may end the last hold on the link (the printer lets go of it as the
               // updater's close arrives): it stays whole until the delivery is over.
               const auto viva = dona_.shared_from_this();
               Entrega();
             }),
      entrega_(std::move(entrega)) {}

void LigacaoSimulada::Via::Poe(Peca peca) {
  // A wire keeps its order: nothing overtakes what went before it.
  peca.chegada = std::max(peca.chegada, ultima_);
  ultima_ = peca.chegada;
  pecas_.push_back(std::move(peca));
  if (!prazo_.Marcado()) prazo_.Marca(pecas_.front().chegada);
}

void LigacaoSimulada::Via::Entrega() {
  // Every piece due now, in order; the one who takes them may empty the way meanwhile.
  const Instante agora = prazo_.Laco().Agora();
  while (!pecas_.empty() && pecas_.front().chegada <= agora) {
    Peca peca = std::move(pecas_.front());
    pecas_.pop_front();
    entrega_(peca);
  }
  if (!pecas_.empty() && !prazo_.Marcado()) prazo_.Marca(pecas_.front().chegada);
}

// --- LigacaoSimulada -----------------------------------------------------------------------------

LigacaoSimulada::LigacaoSimulada(LacoVirtual& laco, TipoLigacao tipo, int impressora,
                                 std::uint64_t semente, const Perturbacoes& perturbacoes,
                                 EscritasAtualizador* escritas, Rastro* rastro)
    : laco_(laco),
      tipo_(tipo),
      impressora_(impressora),
      sorteio_(semente),
      perturbacoes_(perturbacoes),
      escritas_(escritas),
      rastro_(rastro),
      paraImpressora_(*this, [this](Peca& p) { ChegouNaImpressora(p); }),
      paraAtualizador_(*this, [this](Peca& p) { ChegouNoAtualizador(p); }) {}

LigacaoSimulada::~LigacaoSimulada() = default;

void LigacaoSimulada::Anota(char sentido, std::span<const std::uint8_t> bytes, const char* evento) {
  if (rastro_ == nullptr) return;
  char linha[64];
  std::snprintf(linha, sizeof linha, "%12.3f %d %c", laco_.Ms(), impressora_, sentido);
  std::string& r = *rastro_;
  r += linha;
  if (evento != nullptr) {
    r += ' ';
    r += evento;
  }
  static constexpr char digitos[] = "0123456789abcdef";
  // A reply or a query byte by byte; a firmware block by its length and a digest of its bytes as
  // it is written, which tells two runs apart as surely and keeps the trace small (the pieces it
  // arrives in, by their lengths).
  if (bytes.size() > TamTrechoRastreado) {
    if (evento != nullptr) {
      std::snprintf(linha, sizeof linha, " [%zu bytes]", bytes.size());
    } else {
      std::uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
      for (const std::uint8_t *b = bytes.data(), *fim = b + bytes.size(); b != fim; ++b)
        h = (h ^ *b) * 0x100000001B3ull;
      std::snprintf(linha, sizeof linha, " [%zu bytes, fnv %016llx]", bytes.size(),
                    static_cast<unsigned long long>(h));
    }
    r += linha;
  } else {
    for (const std::uint8_t b : bytes) {
      r += ' ';
      r += digitos[b >> 4];
      r += digitos[b & 0xF];
    }
  }
  r += '\n';
}

void LigacaoSimulada::Envia(Via& via, const Perturbacao& p, std::span<const std::uint8_t> bytes,
                            char sentido) {
  Anota(sentido, bytes);
  // Cut at points drawn apart, each piece its own time on the wire after the one before it left.
  const int pedacos = static_cast<int>(sorteio_.Entre(
      1, std::min<std::int64_t>(p.pedacosMaximos, static_cast<std::int64_t>(bytes.size()))));
  std::vector<std::size_t> cortes;
  for (int i = 1; i < pedacos; ++i)
    cortes.push_back(
        static_cast<std::size_t>(sorteio_.Entre(1, static_cast<std::int64_t>(bytes.size()) - 1)));
  std::sort(cortes.begin(), cortes.end());
  cortes.erase(std::unique(cortes.begin(), cortes.end()), cortes.end());
  cortes.push_back(bytes.size());
  Instante saida = laco_.Agora();
  // Late, the whole of it: its first segment sent again holds back what follows it.
  if (sorteio_.Chance(1, p.tardiaUmEm))
    saida += microseconds(sorteio_.Entre(p.tardiaMinima.count(), p.tardiaMaxima.count()));
  std::size_t de = 0;
  for (const std::size_t ate : cortes) {
    Peca peca;
    peca.bytes.assign(bytes.data() + de, bytes.data() + ate);
    peca.chegada =
        saida + microseconds(sorteio_.Entre(p.atrasoMinimo.count(), p.atrasoMaximo.count()));
    via.Poe(std::move(peca));
    saida += microseconds(sorteio_.Entre(0, p.intervaloMaximo.count()));
    de = ate;
  }
}

void LigacaoSimulada::Termina(Via& via, const Perturbacao& p, Estado fim) {
  Peca peca;
  peca.chegada =
      laco_.Agora() + microseconds(sorteio_.Entre(p.atrasoMinimo.count(), p.atrasoMaximo.count()));
  peca.fim = fim;
  via.Poe(std::move(peca));
}

bool LigacaoSimulada::Escreve(std::span<const std::uint8_t> bytes) {
  if (estado_ != Estado::Aberta) return false;
  if (bytes.empty()) return true;
  if (escritas_ != nullptr) {
    escritas_->bytes += bytes.size();
    escritas_->ultima = laco_.Agora();
  }
  Envia(paraImpressora_, perturbacoes_.paraImpressora, bytes, '>');
  return true;
}

std::size_t LigacaoSimulada::Le(std::span<std::uint8_t> destino) {
  const std::size_t n = std::min(destino.size(), Disponiveis());
  std::copy_n(recebidos_.begin() + static_cast<std::ptrdiff_t>(lidos_), n, destino.begin());
  lidos_ += n;
  if (lidos_ == recebidos_.size()) {
    recebidos_.clear();
    lidos_ = 0;
  }
  return n;
}

std::size_t LigacaoSimulada::DescartaRecebidos() {
  const std::size_t n = Disponiveis();
  if (n > 0) Anota('x', std::span(recebidos_).subspan(lidos_));
  recebidos_.clear();
  lidos_ = 0;
  return n;
}

void LigacaoSimulada::Fecha() {
  if (estado_ == Estado::Encerrada) return;
  const bool impressoraOuve = estado_ == Estado::Aberta && !impressoraSaiu_;
  estado_ = Estado::Encerrada;
  recebidos_.clear();
  lidos_ = 0;
  paraAtualizador_.Esvazia();
  Anota('>', {}, "fecha");
  if (!impressoraOuve || tipo_ == TipoLigacao::Serial) return;
  Termina(paraImpressora_, perturbacoes_.paraImpressora, Estado::Encerrada);
}

void LigacaoSimulada::ChegouNaImpressora(Peca& peca) {
  if (impressoraSaiu_) return;
  if (peca.fim != Estado::Aberta) {
    Anota('>', {}, "chega fim");
    impressoraSaiu_ = true;
    if (aoFecharAtualizador) aoFecharAtualizador();
    return;
  }
  Anota('>', peca.bytes, "chega");
  if (aoChegarNaImpressora) aoChegarNaImpressora(peca.bytes);
}

void LigacaoSimulada::EscreveDaImpressora(std::span<const std::uint8_t> bytes) {
  if (impressoraSaiu_ || bytes.empty()) return;
  Envia(paraAtualizador_, perturbacoes_.paraAtualizador, bytes, '<');
}

void LigacaoSimulada::DesligaDaImpressora() {
  if (impressoraSaiu_) return;
  if (tipo_ == TipoLigacao::Serial) return DerrubaDaImpressora();
  impressoraSaiu_ = true;
  Anota('<', {}, "desliga");
  Termina(paraAtualizador_, perturbacoes_.paraAtualizador, Estado::Fechada);
}

void LigacaoSimulada::DerrubaDaImpressora() {
  if (impressoraSaiu_) return;
  impressoraSaiu_ = true;
  paraImpressora_.Esvazia();
  paraAtualizador_.Esvazia();
  if (tipo_ == TipoLigacao::Serial) {
    // The cable is out: at once, and for good.
    Anota('<', {}, "cabo solto");
    if (estado_ == Estado::Aberta) estado_ = Estado::Caiu;
    if (aoChegar) aoChegar();
    return;
  }
  Anota('<', {}, "quebra");
  Termina(paraAtualizador_, perturbacoes_.paraAtualizador, Estado::Quebrada);
}

void LigacaoSimulada::ChegouNoAtualizador(Peca& peca) {
  if (estado_ != Estado::Aberta) return;
  if (peca.fim == Estado::Aberta) {
    Anota('<', peca.bytes, "chega");
    recebidos_.insert(recebidos_.end(), peca.bytes.data(), peca.bytes.data() + peca.bytes.size());
  } else {
    Anota('<', {}, peca.fim == Estado::Fechada ? "chega fim" : "chega quebra");
    estado_ = peca.fim;
    // A connection broken off loses what its end had not read.
    if (estado_ == Estado::Quebrada) recebidos_.clear(), lidos_ = 0;
  }
  if (aoChegar) aoChegar();
}

}  // namespace zq417::simulacao
