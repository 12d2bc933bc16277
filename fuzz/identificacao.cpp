// IdentificaImpressora (the identification machine under the blocking driver) against a printer
// whose replies come from the input, over a fake serial port or a fake network connection, with the
// fake clock. A model of the link's reply area, worked out here from the script alone, says what
// the identification must send, conclude and leave behind, down to the last byte of the reply area
// and of the results.
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

#include "fuzz/apoio/DadosFuzz.h"
#include "ident/Identificacao.h"
#include "link/PrinterLink.h"
#include "protocol/Catalogo.h"
#include "protocol/Datas.h"
#include "protocol/Quadros.h"
#include "tests/apoio/PortaFalsa.h"
#include "tests/apoio/RelogioFalso.h"

namespace {

using namespace zq417;
using fuzz::Bytes;

// What the printer does when asked: the three queries, in order, get one each.
struct Resposta {
  enum class Tipo {
    Dados,     // these bytes (serial: then the silence that ends a reply)
    Falha,     // serial: the read fails; network: the receive throws a socket error
    Silencio,  // nothing comes: an empty read, or a receive that runs out of time
    Fechada,   // network: the printer hangs up; serial: like silence
  } tipo;
  Bytes bytes;
};

struct Roteiro {
  bool rede = false;
  int envioQueFalha = 0;  // 1 to 3: that query's sending fails; 0: none does
  bool escritasParciais = false;
  Resposta respostas[3];
};

// The script: a byte of flags (bit 0: network; bits 1-2: the query whose sending fails; bit 3:
// serial writes take one byte at a time), then one reply per query: a byte 0xFF (Falha), 0xFE
// (Silencio), 0xFD (Fechada), or a length followed by that many bytes.
Roteiro LeRoteiro(fuzz::LeitorDados& entrada) {
  Roteiro r;
  const std::uint8_t bandeiras = entrada.Byte();
  r.rede = (bandeiras & 1) != 0;
  r.envioQueFalha = (bandeiras >> 1) & 3;
  r.escritasParciais = (bandeiras & 8) != 0;
  for (Resposta& resposta : r.respostas) {
    const std::uint8_t n = entrada.Byte();
    resposta = n == 0xFF   ? Resposta{Resposta::Tipo::Falha, {}}
               : n == 0xFE ? Resposta{Resposta::Tipo::Silencio, {}}
               : n == 0xFD ? Resposta{Resposta::Tipo::Fechada, {}}
                           : Resposta{Resposta::Tipo::Dados, entrada.Pedaco(n)};
  }
  return r;
}

const Bytes& Consulta(int i) {
  static const Bytes modelo(ConsultaModelo.begin(), ConsultaModelo.end());
  static const Bytes versao(ConsultaVersao.begin(), ConsultaVersao.end());
  return i < 2 ? modelo : versao;
}

// --- The fake network printer ------------------------------------------------------------------

class ConexaoRoteirizada final : public ConexaoRede {
 public:
  explicit ConexaoRoteirizada(const Roteiro& r) : roteiro_(r) {}

  int SendBuf(const std::uint8_t* dados, int n) override {
    if (fechada_) return 0;
    const int numero = ++envios_;
    if (numero == roteiro_.envioQueFalha) {
      fechada_ = true;
      throw ErroSocket("socket error (fuzz), on API 'send'", 104);
    }
    recebido.insert(recebido.end(), dados, dados + n);
    if (numero <= 3) fila_.push_back(roteiro_.respostas[numero - 1]);
    return n;
  }
  int ReceiveBuf(std::uint8_t* destino, int n, std::chrono::milliseconds) override {
    if (fechada_) return FechadaPeloParceiro;
    if (fila_.empty()) return TempoEsgotado;
    Resposta& r = fila_.front();
    switch (r.tipo) {
      case Resposta::Tipo::Falha:
        fila_.pop_front();
        fechada_ = true;
        throw ErroSocket("socket error (fuzz), on API 'recv'", 104);
      case Resposta::Tipo::Silencio:
        fila_.pop_front();
        return TempoEsgotado;
      case Resposta::Tipo::Fechada:
        fila_.pop_front();
        fechada_ = true;
        return FechadaPeloParceiro;
      case Resposta::Tipo::Dados:
        break;
    }
    // A stream: what does not fit in this receive waits for the next.
    const int k = std::min<int>(n, static_cast<int>(r.bytes.size()));
    std::copy_n(r.bytes.begin(), k, destino);
    r.bytes.erase(r.bytes.begin(), r.bytes.begin() + k);
    if (r.bytes.empty()) fila_.pop_front();
    return k > 0 ? k : TempoEsgotado;
  }
  // Before each packet: every reply is taken whole by the read after its query, so nothing waits.
  int RecebeSemEsperar(std::uint8_t*, int) override {
    if (!fila_.empty() && !fechada_) std::abort();
    return 0;
  }
  bool Conectada() const override { return !fechada_; }
  void Interrompe() override { fechada_ = true; }

  Bytes recebido;

 private:
  const Roteiro& roteiro_;
  std::deque<Resposta> fila_;
  int envios_ = 0;
  bool fechada_ = false;
};

// --- The model --------------------------------------------------------------------------------

struct Esperado {
  bool retorno = false;
  bool lancou = false;  // the link raised a socket error: no verdict
  Identificacao resultado;
  std::vector<long> pausas;
  Bytes escrito;  // what reached the port or the connection
  AreaResposta area{};
};

// The link's documented behaviour, over the same script, one query at a time.
class ModeloLink {
 public:
  explicit ModeloLink(const Roteiro& r) : r_(r) {}

  // False when the sending fails (serial); throws nothing: `lancou` says a socket error.
  bool Envia(int i, Esperado& e) {
    const Bytes& quadro = Consulta(i);
    if (r_.rede) {
      if (fechada_) return true;  // nothing sent, nothing answered, and no error either
      if (i + 1 == r_.envioQueFalha) {
        fechada_ = true;
        e.lancou = true;
        return false;
      }
      e.escrito.insert(e.escrito.end(), quadro.begin(), quadro.end());
      fila_.push_back(r_.respostas[i]);
      return true;
    }
    if (i + 1 == r_.envioQueFalha) {
      // With one byte per write, the first byte goes and the second write fails.
      if (r_.escritasParciais) e.escrito.push_back(quadro[0]);
      return false;
    }
    e.escrito.insert(e.escrito.end(), quadro.begin(), quadro.end());
    fila_.push_back(r_.respostas[i]);
    return true;
  }

  // The read's result: the bytes handed over (serial: all received; network: the whole text
  // alone, or 0), or -1 when the network connection is found gone. `area` as it leaves the reply
  // area; `texto`, the length of the text a network read waits for (6 for the tag, 31 for the
  // version reply).
  int Le(AreaResposta& area, std::size_t texto) {
    if (r_.rede && fechada_) return -1;
    if (fila_.empty()) return 0;
    Resposta& r = fila_.front();
    if (!r_.rede) {
      // A serial reply is read whole, up to the silence after it: the script's replies are
      // shorter than the 4096 bytes one reply may gather.
      const Resposta resposta = r;
      fila_.pop_front();
      if (resposta.tipo == Resposta::Tipo::Falha) {
        std::fill_n(area.begin(), 6, std::uint8_t{'9'});
        return 0;
      }
      if (resposta.tipo != Resposta::Tipo::Dados) return 0;
      std::copy(resposta.bytes.begin(), resposta.bytes.end(), area.begin());
      return static_cast<int>(resposta.bytes.size());
    }
    const Resposta resposta = r;
    fila_.pop_front();
    switch (resposta.tipo) {
      case Resposta::Tipo::Falha:
      case Resposta::Tipo::Fechada:
        fechada_ = true;
        return -1;
      case Resposta::Tipo::Silencio:
        return 0;
      case Resposta::Tipo::Dados:
        break;
    }
    // The whole reply comes in one receive; the next finds nothing. A text begins after any line
    // ends and ends at its length or at a line end, which must have come.
    const auto fimDeLinha = [](std::uint8_t b) { return b == '\r' || b == '\n'; };
    const Bytes& b = resposta.bytes;
    std::size_t inicio = 0;
    while (inicio < b.size() && fimDeLinha(b[inicio])) ++inicio;
    std::size_t fim = inicio;
    while (fim < b.size() && fim - inicio < texto && !fimDeLinha(b[fim])) ++fim;
    const bool inteiro = fim - inicio == texto || (fim < b.size() && fimDeLinha(b[fim]));
    if (!inteiro) return 0;
    std::copy(b.begin() + static_cast<long>(inicio), b.begin() + static_cast<long>(fim),
              area.begin());
    return static_cast<int>(fim - inicio);
  }

 private:
  const Roteiro& r_;
  std::deque<Resposta> fila_;
  bool fechada_ = false;
};

Esperado Modela(const Roteiro& r, const Identificacao& anterior) {
  Esperado e;
  e.resultado = anterior;
  ModeloLink link(r);
  const ModeloImpressora* modelo = nullptr;
  for (int i = 0; i < 3; ++i) {
    if (!link.Envia(i, e)) return e;
    e.pausas.push_back(100);
    const std::size_t texto = i < 2 ? 6 : 31;
    const int lidos = link.Le(e.area, texto);
    if (lidos < 0) {
      e.lancou = true;  // the connection is lost: no verdict
      return e;
    }
    if (i == 0) continue;  // the first model reply is not examined
    if (lidos == 0) return e;
    if (i == 1) {
      // A network tag ended sooner by a line end is no tag.
      if (r.rede && lidos < 6) return e;
      modelo = ModeloPorEtiqueta(std::span<const std::uint8_t, 6>(e.area.data(), 6));
      if (modelo == nullptr) return e;
      e.resultado.ModeloDetectado = modelo->Codigo;
      e.resultado.NomeModelo = std::string(modelo->Nome);
    } else {
      // Bytes 1-8 are the version, 12-30 the date field; the zeros after them stay. What a
      // network text ended sooner does not hold is zeros, not the area's older bytes.
      Bytes versao(e.area.begin(), e.area.begin() + 31);
      if (r.rede) std::fill(versao.begin() + lidos, versao.end(), 0);
      std::memcpy(e.resultado.VersaoImpr.data(), versao.data() + 1, TamVersaoImpr);
      std::memcpy(e.resultado.DataImpr.data(), versao.data() + 12, TamDataImpr);
      e.resultado.DiferencaDatas = DiferencaEntreDatas(
          modelo->DataVersao, std::string_view(e.resultado.DataImpr.data(), TamDataImpr));
      e.retorno = true;
    }
  }
  return e;
}

// An earlier successful identification, which a failure must not undo past the model.
Identificacao Anterior() {
  Identificacao id;
  id.ModeloDetectado = 20003;
  id.NomeModelo = "ZQ417 ETH";
  std::memcpy(id.VersaoImpr.data(), "03.20.00", TamVersaoImpr);
  std::memcpy(id.DataImpr.data(), "05/10/2017 08:00:00", TamDataImpr);
  id.DiferencaDatas = -86400;
  return id;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::LeitorDados entrada(dados, tamanho);
  const Roteiro roteiro = LeRoteiro(entrada);

  teste::RoteiroSerial serial;
  std::unique_ptr<PrinterLink> link = teste::LinkFalso(serial);
  ConexaoRoteirizada* conexao = nullptr;
  int quadros = 0;  // the packets the serial printer has received
  if (roteiro.rede) {
    auto propria = std::make_unique<ConexaoRoteirizada>(roteiro);
    conexao = propria.get();
    link->UsaConexao(std::move(propria));
  } else {
    if (link->AbrePorta("COMX", 9600) != 1) std::abort();
    serial.impressora = [&](const Bytes&) {
      const Resposta& r = roteiro.respostas[std::min(quadros++, 2)];
      if (r.tipo == Resposta::Tipo::Falha)
        serial.leituras.emplace_back(std::nullopt);
      else if (r.tipo == Resposta::Tipo::Dados && !r.bytes.empty())
        serial.Responde(r.bytes);
      else if (r.tipo == Resposta::Tipo::Dados)
        serial.leituras.emplace_back(Bytes{});  // an empty reply is one empty read
    };
    for (int i = 1; i <= 3; ++i) {
      const bool falha = i == roteiro.envioQueFalha;
      if (roteiro.escritasParciais) {
        serial.escritas.push_back(1);
        serial.escritas.push_back(falha ? -1 : 1);
      } else {
        serial.escritas.push_back(falha ? -1 : 2);
      }
      if (falha) break;
    }
  }

  teste::RelogioFalso relogio;
  Identificacao resultado = Anterior();
  const Esperado e = Modela(roteiro, resultado);
  const Deteccao deteccao = IdentificaImpressora(*link, relogio, resultado);
  const bool retorno = deteccao == Deteccao::Identificada;
  const bool lancou = deteccao == Deteccao::ConexaoPerdida;

  EXIGE(lancou == e.lancou);
  EXIGE(retorno == e.retorno);
  EXIGE(relogio.pausas == e.pausas);
  EXIGE((roteiro.rede ? conexao->recebido : serial.escrito) == e.escrito);
  if (!roteiro.rede) EXIGE(serial.limpezas == 1);
  EXIGE(link->BufResposta == e.area);
  EXIGE(resultado.ModeloDetectado == e.resultado.ModeloDetectado);
  EXIGE(resultado.NomeModelo == e.resultado.NomeModelo);
  EXIGE(resultado.VersaoImpr == e.resultado.VersaoImpr);
  EXIGE(resultado.DataImpr == e.resultado.DataImpr);
  EXIGE(resultado.DiferencaDatas == e.resultado.DiferencaDatas);
  // The texts end where the areas end, whatever the printer sent.
  EXIGE(resultado.VersaoImpr[TamVersaoImpr] == 0 && resultado.DataImpr[TamDataImpr] == 0);
  if (retorno) EXIGE(ModeloPorCodigo(resultado.ModeloDetectado) != nullptr);
  return 0;
}
