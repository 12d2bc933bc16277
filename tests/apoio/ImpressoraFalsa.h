// A printer, scripted stage by stage, behind a fake serial port or a fake TCP connection: it
// answers the identification queries and the update protocol, and records every packet it receives.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>

#include "PortaFalsa.h"
#include "link/PrinterLink.h"
#include "protocol/Pacotes.h"

namespace zq417::teste {

struct PacoteRecebido {
  std::string tipo;  // versao, entrada, cabecalho, bloco, fim, outro
  int indice = -1;   // block index
  Bytes bytes;
};

class ImpressoraFalsa {
 public:
  // Scripted answers by stage: "modelo", "modelo.N" and "versao", "versao.N" (the N-th query, from
  // 1), "entrada", "cabecalho.N" (N-th writing, from 1), "bloco.I.W" (W-th writing of block I,
  // from 1, restarts included), "fim". nullopt is silence.
  // Unscripted stages: the model tag, the version reply, then 06 00.
  std::map<std::string, std::optional<Bytes>> respostas;
  std::string etiqueta = ":20001";
  std::string versao = ":03.10.00 - 01/02/2016 10:20:30";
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
    } else if (p.tipo == "versao") {
      chave += "." + std::to_string(++consultasVersao_);
    } else if (p.tipo == "modelo") {
      chave += "." + std::to_string(++consultasModelo_);
    } else if (p.tipo == "bloco") {
      p.indice = pacote[1] << 8 | pacote[2];
      chave += "." + std::to_string(p.indice) + "." + std::to_string(++escritasBloco_[p.indice]);
    }
    recebidos.push_back(p);
    std::optional<Bytes> resposta = p.tipo == "versao"   ? BytesDe(versao)
                                    : p.tipo == "modelo" ? BytesDe(etiqueta)
                                                         : Bytes{0x06, 0x00};
    // The stage's own answer wins over one for every packet of its kind.
    if (auto it = respostas.find(p.tipo); it != respostas.end()) resposta = it->second;
    if (auto it = respostas.find(chave); it != respostas.end()) resposta = it->second;
    if (resposta) responde(*resposta);
    if (p.tipo == "entrada" && resposta)  // a printer silent at the entry never gets ready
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
    if (p == Bytes(ConsultaModelo.begin(), ConsultaModelo.end())) return "modelo";
    if (p.size() == TamEntrada && p[0] == 0x1C) return "entrada";
    if (p.size() == TamCabecalho && p[0] == 0x02) return "cabecalho";
    if (p.size() == TamPacoteBloco && p[0] == 0x01) return "bloco";
    if (p == Bytes(PacoteFim.begin(), PacoteFim.end())) return "fim";
    return "outro";
  }

  int escritasCabecalho_ = 0;
  int consultasVersao_ = 0;
  int consultasModelo_ = 0;
  std::map<int, int> escritasBloco_;
};

// A TCP connection to the fake printer. Each reply comes in the pieces `pedacos` cuts it into,
// one receive each (a receive that ran out of time between two, when `lacuna`); nothing queued
// is a receive that ran out of time. The printer may hang up after its reply to a packet.
class ConexaoFalsa final : public ConexaoRede {
 public:
  explicit ConexaoFalsa(ImpressoraFalsa& impressora) : impressora_(impressora) {
    impressora_.responde = [this](const Bytes& r) {
      const std::size_t corte = pedacos == 0 ? r.size() : std::min(pedacos, r.size());
      fila_.push_back(Bytes(r.begin(), r.begin() + static_cast<long>(corte)));
      if (corte < r.size()) fila_.push_back(Bytes(r.begin() + static_cast<long>(corte), r.end()));
    };
  }
  int SendBuf(const std::uint8_t* dados, int n) override {
    if (++envios_ == falhaNoEnvio) {
      fechada_ = true;
      throw ErroSocket("Windows socket error: Connection reset by peer (104), on API 'send'", 104);
    }
    if (fechada_) return 0;
    impressora_.Recebe(Bytes(dados, dados + n));
    if (envios_ == desligaAposEnvio) fila_.push_back(std::nullopt);
    return n;
  }
  int ReceiveBuf(std::uint8_t* destino, int n, std::chrono::milliseconds limite) override {
    limites.push_back(limite.count());
    if (fechada_) return FechadaPeloParceiro;
    if (fila_.empty()) return TempoEsgotado;
    if (!fila_.front()) {
      fechada_ = true;
      return FechadaPeloParceiro;
    }
    Bytes& r = *fila_.front();
    const int k = std::min<int>(n, static_cast<int>(r.size()));
    std::copy_n(r.begin(), k, destino);
    r.erase(r.begin(), r.begin() + k);
    if (r.empty()) fila_.pop_front();
    return k;
  }
  int RecebeSemEsperar(std::uint8_t* destino, int n) override {
    if (fila_.empty() || !fila_.front()) return 0;
    ++descartes;
    const int k = ReceiveBuf(destino, n, {});
    limites.pop_back();
    return k;
  }
  bool Conectada() const override { return !fechada_; }
  void Interrompe() override {}

  // The send of this number (from 1) fails with a socket error, which closes the connection.
  int falhaNoEnvio = -1;
  // The printer hangs up after its reply to the packet of this send (from 1).
  int desligaAposEnvio = -1;
  // Each reply comes in two pieces, the first of this many bytes; 0: whole.
  std::size_t pedacos = 0;
  // Receives that dropped bytes nobody had read.
  int descartes = 0;
  // The bound each receive was given, in ms.
  std::vector<long> limites;

 private:
  ImpressoraFalsa& impressora_;
  std::deque<std::optional<Bytes>> fila_;  // nullopt: the printer hangs up there
  int envios_ = 0;
  bool fechada_ = false;
};

}  // namespace zq417::teste
