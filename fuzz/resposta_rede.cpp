// PrinterLink::LeResposta over a network connection. The input scripts what each receive brings;
// every read must make exactly one receive of 100 bytes and, when bytes came, hand over the first
// 100 bytes of the gathering area (the new bytes, then what earlier receives left there), and
// touch nothing else of the destination; a read without bytes touches nothing.
#include <algorithm>
#include <deque>
#include <memory>

#include "fuzz/apoio/DadosFuzz.h"
#include "link/ConexaoRede.h"
#include "link/PrinterLink.h"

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
  std::vector<int> pedidos;  // the size each receive asked for
  Bytes entregues;           // what the last receive put in the link's area
  int ultimoResultado = 0;
  bool fechada = false;

  int SendBuf(const std::uint8_t*, int n) override { return fechada ? 0 : n; }
  int ReceiveBuf(std::uint8_t* destino, int n) override {
    pedidos.push_back(n);
    entregues.clear();
    ultimoResultado = 0;  // stays so when the receive throws
    ultimoResultado = Recebe(destino, n);
    return ultimoResultado;
  }
  bool Conectada() const override { return !fechada; }
  void Interrompe() override { fechada = true; }

 private:
  int Recebe(std::uint8_t* destino, int n) {
    if (fechada) return FechadaPeloParceiro;
    if (recepcoes.empty()) return TempoEsgotado;
    Recepcao& r = recepcoes.front();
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
    entregues.assign(r.bytes.begin(), r.bytes.begin() + k);
    r.bytes.erase(r.bytes.begin(), r.bytes.begin() + k);
    if (r.bytes.empty()) recepcoes.pop_front();
    return k;
  }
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
  auto propria = std::make_unique<ConexaoRoteirizada>();
  ConexaoRoteirizada& conexao = *propria;
  MontaRoteiro(entrada, conexao);
  PrinterLink link;
  link.UsaConexao(std::move(propria));

  auto destino = std::make_unique<AreaResposta>();
  for (std::size_t i = 0; i < destino->size(); ++i)
    (*destino)[i] = static_cast<std::uint8_t>(i * 7 + 3);
  // What the link's gathering area should hold: zeros at first, then each receive's bytes over
  // the start of what was there.
  Bytes acumulado(TamRecepcaoRede, 0);

  // Every read takes at least one scripted receive, until the script runs out; then one more.
  bool ultima = false;
  while (!ultima) {
    ultima = conexao.recepcoes.empty() || conexao.fechada;
    const AreaResposta antes = *destino;
    const std::size_t pedidosAntes = conexao.pedidos.size();
    const int resultado = link.LeResposta(*destino);

    EXIGE(conexao.pedidos.size() == pedidosAntes + 1);  // one receive per read
    EXIGE(conexao.pedidos.back() == TamRecepcaoRede);
    if (conexao.ultimoResultado > 0) {
      EXIGE(resultado == 1);
      std::copy(conexao.entregues.begin(), conexao.entregues.end(), acumulado.begin());
      EXIGE(std::equal(acumulado.begin(), acumulado.end(), destino->begin()));
      EXIGE(std::equal(destino->begin() + TamRecepcaoRede, destino->end(),
                       antes.begin() + TamRecepcaoRede));
    } else {
      EXIGE(resultado == 0);
      EXIGE(*destino == antes);
    }
  }
  return 0;
}
