// The blocking driver's network read (LeitorRede) over a network connection. The input chooses what
// each read waits for and scripts what each receive brings; every read must gather receives until
// the reply is whole and stop there, hand over exactly that reply at the start of the destination
// and touch nothing else of it, give nothing for a receive that runs out of time, and name a
// connection that is gone, then and for every later read, without another receive.
#include <algorithm>
#include <deque>
#include <memory>
#include <utility>

#include "common/Relogio.h"
#include "driver/CondutorBloqueante.h"
#include "fuzz/apoio/DadosFuzz.h"
#include "link/ConexaoRede.h"
#include "link/PrinterLink.h"
#include "protocol/Leitura.h"
#include "protocol/Quadros.h"

namespace {

using namespace zq417;
using fuzz::Bytes;

// What one receive brings.
struct Recepcao {
  enum class Tipo { Dados, Fechada, TempoEsgotado, Erro } tipo;
  Bytes bytes;
};

// A connection whose receives follow the script. Bytes beyond what a receive asks for stay for
// the next, as on a TCP stream.
class ConexaoRoteirizada final : public ConexaoRede {
 public:
  std::deque<Recepcao> recepcoes;
  std::vector<Recepcao::Tipo> feitas;  // what each receive brought
  std::vector<Bytes> trazidos;         // and its bytes
  bool fechada = false;

  int SendBuf(const std::uint8_t*, int n) override { return fechada ? 0 : n; }
  int ReceiveBuf(std::uint8_t* destino, int n, std::chrono::milliseconds) override {
    trazidos.emplace_back();
    if (fechada) {
      feitas.push_back(Recepcao::Tipo::Fechada);
      return FechadaPeloParceiro;
    }
    if (recepcoes.empty()) {
      feitas.push_back(Recepcao::Tipo::TempoEsgotado);
      return TempoEsgotado;
    }
    Recepcao& r = recepcoes.front();
    feitas.push_back(r.tipo);
    switch (r.tipo) {
      case Recepcao::Tipo::Fechada:
        recepcoes.pop_front();
        fechada = true;
        return FechadaPeloParceiro;
      case Recepcao::Tipo::TempoEsgotado:
        recepcoes.pop_front();
        return TempoEsgotado;
      case Recepcao::Tipo::Erro:
        recepcoes.pop_front();
        fechada = true;  // the connection is closed by the time the error is thrown
        throw ErroSocket("socket error (fuzz), on API 'recv'", 104);
      case Recepcao::Tipo::Dados:
        break;
    }
    const int k = std::min<int>(n, static_cast<int>(r.bytes.size()));
    std::copy_n(r.bytes.begin(), k, destino);
    trazidos.back().assign(r.bytes.begin(), r.bytes.begin() + k);
    r.bytes.erase(r.bytes.begin(), r.bytes.begin() + k);
    if (r.bytes.empty()) recepcoes.pop_front();
    return k;
  }
  int RecebeSemEsperar(std::uint8_t*, int) override { return 0; }
  bool Conectada() const override { return !fechada; }
  void Interrompe() override { fechada = true; }
};

// The script: one byte per receive. 0xFF: a socket error; 0xFE: the time runs out; 0: the
// printer hangs up; any other value: that many bytes follow, as one piece of the stream.
void MontaRoteiro(fuzz::LeitorDados& entrada, ConexaoRoteirizada& conexao) {
  while (!entrada.Vazio()) {
    const std::uint8_t n = entrada.Byte();
    switch (n) {
      case 0xFF:
        conexao.recepcoes.push_back({Recepcao::Tipo::Erro, {}});
        break;
      case 0xFE:
        conexao.recepcoes.push_back({Recepcao::Tipo::TempoEsgotado, {}});
        break;
      case 0:
        conexao.recepcoes.push_back({Recepcao::Tipo::Fechada, {}});
        break;
      default:
        if (Bytes b = entrada.Pedaco(n); !b.empty())
          conexao.recepcoes.push_back({Recepcao::Tipo::Dados, std::move(b)});
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::LeitorDados entrada(dados, tamanho);
  // What the reads wait for: a code, a text of 1 to 64 bytes, or the ready text.
  const std::uint8_t escolha = entrada.Byte();
  const Leitura leitura = escolha % 3 == 0 ? Leitura::Codigo(std::chrono::seconds(1))
                          : escolha % 3 == 1
                              ? Leitura::Texto(1 + escolha / 3 % 64, std::chrono::seconds(1))
                              : Leitura::Pronto(std::chrono::seconds(1));
  auto propria = std::make_unique<ConexaoRoteirizada>();
  ConexaoRoteirizada& conexao = *propria;
  MontaRoteiro(entrada, conexao);
  PrinterLink link;
  link.UsaConexao(std::move(propria));
  LeitorRede leitor(link);

  auto destino = std::make_unique<AreaResposta>();
  for (std::size_t i = 0; i < destino->size(); ++i)
    (*destino)[i] = static_cast<std::uint8_t>(i * 7 + 3);

  // Every read takes at least one scripted receive, until the script runs out; then one more.
  bool perdida = false;
  bool ultima = false;
  Bytes sobra;  // what came after the last whole reply: the next read's start
  while (!ultima) {
    ultima = conexao.recepcoes.empty() || conexao.fechada;
    const AreaResposta antes = *destino;
    const std::size_t feitasAntes = conexao.feitas.size();
    const RespostaRede r = leitor.Le(leitura, RelogioReal(), *destino);
    const std::size_t feitas = conexao.feitas.size() - feitasAntes;

    if (perdida) {
      // Gone before: named at once, with no receive.
      EXIGE(r.estado == RespostaRede::Estado::ConexaoPerdida && feitas == 0);
      EXIGE(*destino == antes);
      break;
    }
    // What this read gathered, as the link keeps it: once 4096 bytes hold no reply, their last 64.
    Bytes juntos = std::exchange(sobra, {});
    // A reply already whole in what came after the last one takes no receive; any other, one or
    // more.
    bool inteiraAntesDoFim = RespostaInteira(leitura, juntos).has_value();
    EXIGE(inteiraAntesDoFim ? feitas == 0 : feitas >= 1);
    for (std::size_t i = feitasAntes; i < conexao.feitas.size(); ++i) {
      EXIGE(!inteiraAntesDoFim);  // no receive after the reply was whole
      if (conexao.feitas[i] != Recepcao::Tipo::Dados) {
        EXIGE(i + 1 == conexao.feitas.size());  // a read ends at its first receive with no bytes
        continue;
      }
      if (juntos.size() == static_cast<std::size_t>(TamAcumula))
        juntos.erase(juntos.begin(), juntos.end() - TamLeitura);
      // A receive asks at most for the room left.
      const Bytes& trazido = conexao.trazidos[i];
      EXIGE(!trazido.empty() && trazido.size() <= TamAcumula - juntos.size());
      juntos.insert(juntos.end(), trazido.begin(), trazido.end());
      inteiraAntesDoFim = RespostaInteira(leitura, juntos).has_value();
    }
    const auto esperada = RespostaInteira(leitura, juntos);
    if (leitura.tipo == Leitura::Tipo::Pronto) {
      // The ready text only at the very start: bytes that cannot begin it are a whole reply (all
      // of them), bytes that can wait for the rest, and the ready text is the first eight.
      const std::size_t n = std::min(juntos.size(), TextoPronto.size());
      const bool comoPronto =
          std::equal(juntos.begin(), juntos.begin() + static_cast<long>(n), TextoPronto.begin());
      if (!esperada)
        EXIGE(comoPronto && juntos.size() < TextoPronto.size());
      else if (comoPronto)
        EXIGE(esperada->data() == juntos.data() && esperada->size() == TextoPronto.size());
      else
        EXIGE(esperada->data() == juntos.data() && esperada->size() == juntos.size());
    }
    if (esperada) {
      const std::size_t fim = FimDaResposta(leitura, juntos, *esperada);
      sobra.assign(juntos.begin() + static_cast<std::ptrdiff_t>(fim), juntos.end());
    }
    switch (feitas == 0 ? Recepcao::Tipo::Dados : conexao.feitas.back()) {
      case Recepcao::Tipo::Dados:
        EXIGE(esperada && r.estado == RespostaRede::Estado::Inteira);
        EXIGE(r.tamanho == static_cast<int>(esperada->size()));
        EXIGE(std::equal(esperada->begin(), esperada->end(), destino->begin()));
        EXIGE(std::equal(destino->begin() + r.tamanho, destino->end(), antes.begin() + r.tamanho));
        break;
      case Recepcao::Tipo::TempoEsgotado:
        EXIGE(!esperada && r.estado == RespostaRede::Estado::NadaVeio);
        EXIGE(*destino == antes);
        break;
      case Recepcao::Tipo::Fechada:
      case Recepcao::Tipo::Erro:
        EXIGE(!esperada && r.estado == RespostaRede::Estado::ConexaoPerdida);
        EXIGE(!r.motivo.empty());
        EXIGE(*destino == antes);
        EXIGE(!link.RedeAberta());
        perdida = true;
        ultima = false;  // one more read, which must not receive
        break;
    }
  }
  return 0;
}
