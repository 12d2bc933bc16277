// A printer in update mode, scripted stage by stage, behind a fake serial port or a fake TCP
// connection. It records every packet it receives.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>

#include "Pacotes.h"
#include "PrinterLink.h"
#include "apoio/PortaFalsa.h"

namespace zq417::teste {

struct PacoteRecebido {
  std::string tipo;  // versao, entrada, cabecalho, bloco, fim, outro
  int indice = -1;   // block index
  Bytes bytes;
};

class ImpressoraFalsa {
 public:
  // Scripted answers by stage: "versao", "entrada", "cabecalho.N" (N-th writing, from 1),
  // "bloco.I.W" (W-th writing of block I, from 1, restarts included), "fim". nullopt is silence.
  // Unscripted stages: the version reply, then 06 00.
  std::map<std::string, std::optional<Bytes>> respostas;
  // What comes after the reply to the entry packet, one reply each (the ready text by default).
  std::vector<Bytes> depoisDaEntrada{BytesDe(TextoPronto)};

  std::vector<PacoteRecebido> recebidos;

  // Where the replies go: the fake port's read queue, or the fake connection's.
  std::function<void(const Bytes&)> responde;

  void Recebe(const Bytes& pacote) {
    PacoteRecebido p{Tipo(pacote), -1, pacote};
    std::string chave = p.tipo;
    if (p.tipo == "cabecalho") {
      chave += "." + std::to_string(++escritasCabecalho_);
    } else if (p.tipo == "bloco") {
      p.indice = pacote[1] << 8 | pacote[2];
      chave += "." + std::to_string(p.indice) + "." + std::to_string(++escritasBloco_[p.indice]);
    }
    recebidos.push_back(p);
    std::optional<Bytes> resposta =
        p.tipo == "versao" ? BytesDe(":03.10.00 - 01/02/2016 10:20:30") : Bytes{0x06, 0x00};
    // The stage's own answer wins over one for every packet of its kind.
    if (auto it = respostas.find(p.tipo); it != respostas.end()) resposta = it->second;
    if (auto it = respostas.find(chave); it != respostas.end()) resposta = it->second;
    if (resposta) responde(*resposta);
    if (p.tipo == "entrada")
      for (const auto& r : depoisDaEntrada) responde(r);
  }

  std::vector<std::string> Tipos() const {
    std::vector<std::string> t;
    for (const auto& p : recebidos) t.push_back(p.tipo);
    return t;
  }
  std::vector<int> Indices() const {
    std::vector<int> v;
    for (const auto& p : recebidos)
      if (p.tipo == "bloco") v.push_back(p.indice);
    return v;
  }

 private:
  static std::string Tipo(const Bytes& p) {
    if (p == Bytes(ConsultaVersao.begin(), ConsultaVersao.end())) return "versao";
    if (p.size() == TamEntrada && p[0] == 0x1C) return "entrada";
    if (p.size() == TamCabecalho && p[0] == 0x02) return "cabecalho";
    if (p.size() == TamPacoteBloco && p[0] == 0x01) return "bloco";
    if (p == Bytes(PacoteFim.begin(), PacoteFim.end())) return "fim";
    return "outro";
  }

  int escritasCabecalho_ = 0;
  std::map<int, int> escritasBloco_;
};

// A TCP connection to the fake printer: each reply is one receive; nothing queued is a receive
// that ran out of time.
class ConexaoFalsa final : public ConexaoRede {
 public:
  explicit ConexaoFalsa(ImpressoraFalsa& impressora) : impressora_(impressora) {
    impressora_.responde = [this](const Bytes& r) { fila_.push_back(r); };
  }
  int SendBuf(const std::uint8_t* dados, int n) override {
    impressora_.Recebe(Bytes(dados, dados + n));
    return n;
  }
  int ReceiveBuf(std::uint8_t* destino, int n) override {
    if (fila_.empty()) return TempoEsgotado;
    Bytes r = fila_.front();
    fila_.pop_front();
    const int k = std::min<int>(n, static_cast<int>(r.size()));
    std::copy_n(r.begin(), k, destino);
    return k;
  }
  bool Conectada() const override { return true; }
  void Interrompe() override {}

 private:
  ImpressoraFalsa& impressora_;
  std::deque<Bytes> fila_;
};

}  // namespace zq417::teste
