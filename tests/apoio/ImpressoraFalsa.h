// A printer, scripted stage by stage as the emulator is, behind a fake serial port or a fake TCP
// connection: it answers the identification queries and the update protocol at once, one reply a
// read, and records every packet it receives.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "PortaFalsa.h"
#include "RoteiroEmulador.h"
#include "link/PrinterLink.h"
#include "protocol/Quadros.h"
#include "sim/Roteiro.h"

namespace zq417::teste {

struct QuadroRecebido {
  std::string tipo;  // versao, entrada, cabecalho, bloco, fim, outro
  int indice = -1;   // block index
  Bytes bytes;
};

class ImpressoraFalsa {
 public:
  // What it answers, scripted as the emulator is (RoteiroEmulador.h): "model.2=silence",
  // "block.1.1=hex:1504", "end=hex:1501", "ready=text:xDEADBEEF"; with --split, an answer given in
  // pieces comes one piece a reply. A dropped link ("drop") is told to `derruba`, when given, and
  // is silence otherwise. Unscripted stages: the model tag, the version reply, then 06 00, and the
  // ready text after an entry it answered.
  sim::ConfigImpressora config;
  std::string etiqueta = ":20001";
  std::string versao = ":03.10.00 - 01/02/2016 10:20:30";
  void Roteiriza(const std::vector<std::string>& regras) { Configura(config, regras); }

  std::vector<QuadroRecebido> recebidos;

  // Where the replies go: the fake port's read queue, or the fake connection's.
  std::function<void(const Bytes&)> responde;
  std::function<void()> derruba;

  void Recebe(const Bytes& quadro) {
    QuadroRecebido p{Tipo(quadro), -1, quadro};
    const sim::Roteiro& roteiro = config.roteiro;
    Bytes padrao{0x06, 0x00};
    sim::Momento momento = sim::Momento::Fim;
    long n1 = 0, n2 = 0;
    if (p.tipo == "versao") {
      momento = sim::Momento::Versao;
      n1 = ++consultasVersao_;
      padrao = BytesDe(versao);
    } else if (p.tipo == "modelo") {
      momento = sim::Momento::Modelo;
      n1 = ++consultasModelo_;
      padrao = BytesDe(etiqueta);
    } else if (p.tipo == "entrada") {
      momento = sim::Momento::Entrada;
    } else if (p.tipo == "cabecalho") {
      momento = sim::Momento::Cabecalho;
      n1 = ++escritasCabecalho_;
    } else if (p.tipo == "bloco") {
      p.indice = quadro[1] << 8 | quadro[2];
      momento = sim::Momento::Bloco;
      n1 = p.indice;
      n2 = ++escritasBloco_[p.indice];
    }
    recebidos.push_back(p);
    // A packet of no kind it knows is answered 06 00, as ever.
    const sim::Resposta* roteirizada =
        p.tipo == "outro" ? nullptr : roteiro.Procura(momento, n1, n2);
    const bool respondeu = Responde(roteirizada ? *roteirizada : sim::Resposta::Dados(padrao),
                                    roteiro.FormaDe(momento, n1, n2));
    // A printer silent at the entry never gets ready.
    if (p.tipo == "entrada" && respondeu) {
      const sim::Resposta* pronto = roteiro.Procura(sim::Momento::Pronto);
      Responde(pronto ? *pronto : sim::Resposta::Dados(BytesDe(TextoPronto)),
               roteiro.FormaDe(sim::Momento::Pronto));
    }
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
    if (p.size() == TamQuadroBloco && p[0] == 0x01) return "bloco";
    if (p == Bytes(QuadroFim.begin(), QuadroFim.end())) return "fim";
    return "outro";
  }

  // Gives `resposta` as `forma` says: its pieces one reply each. False for silence.
  bool Responde(const sim::Resposta& resposta, const sim::Forma& forma) {
    switch (resposta.tipo) {
      case sim::Resposta::Tipo::Silencio:
        return false;
      case sim::Resposta::Tipo::Queda:
        if (derruba) derruba();
        return false;
      case sim::Resposta::Tipo::Bytes:
        break;
    }
    const std::size_t tamanho = resposta.bytes.size();
    const std::size_t pecas = std::clamp<std::size_t>(static_cast<std::size_t>(forma.pecas), 1,
                                                      std::max<std::size_t>(tamanho, 1));
    for (std::size_t k = 0, de = 0; k < pecas; ++k) {
      const std::size_t ate = tamanho * (k + 1) / pecas;
      responde(Bytes(resposta.bytes.begin() + static_cast<long>(de),
                     resposta.bytes.begin() + static_cast<long>(ate)));
      de = ate;
    }
    return true;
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
    // A scripted drop: the printer hangs up there.
    impressora_.derruba = [this] { fila_.push_back(std::nullopt); };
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
