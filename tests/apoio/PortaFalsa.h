// A scripted serial port: what each read brings, how much each write takes, and a printer that
// answers what is written. Owned by the test; the link gets a port that forwards to it.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "link/PrinterLink.h"

namespace zq417::teste {

using Bytes = std::vector<std::uint8_t>;

inline Bytes BytesDe(std::string_view texto) {
  return Bytes(texto.begin(), texto.end());
}

struct RoteiroSerial {
  // What the next reads bring, in order. A chunk is handed out up to the size asked for; an empty
  // chunk is a read whose time passed with nothing; nullopt is a failed read. Nothing queued: an
  // empty read.
  std::deque<std::optional<Bytes>> leituras;
  // How many bytes each write call takes (-1: the call fails). Nothing queued: all of them.
  std::deque<int> escritas;
  // The printer: called with every packet the link wrote in full; may queue reads.
  std::function<void(const Bytes&)> impressora;

  std::vector<Bytes> chamadasEscrita;  // the bytes each write call was asked to write
  Bytes escrito;                       // everything the port took
  std::vector<int> pedidosLeitura;     // the size each read asked for
  int limpezas = 0;
  bool aberta = false;

  void Responde(const Bytes& resposta) {
    leituras.emplace_back(resposta);
    leituras.emplace_back(Bytes{});  // the 30 ms silence that ends the reply
  }
};

class PortaFalsa final : public PortaSerial {
 public:
  explicit PortaFalsa(RoteiroSerial& r) : r_(r) { r_.aberta = true; }
  ~PortaFalsa() override { r_.aberta = false; }

  int Le(std::uint8_t* destino, int n) override {
    r_.pedidosLeitura.push_back(n);
    if (r_.leituras.empty()) return 0;
    auto& frente = r_.leituras.front();
    if (!frente) {
      r_.leituras.pop_front();
      return -1;
    }
    const int k = std::min<int>(n, static_cast<int>(frente->size()));
    std::copy_n(frente->begin(), k, destino);
    frente->erase(frente->begin(), frente->begin() + k);
    if (frente->empty()) r_.leituras.pop_front();
    return k;
  }

  int Escreve(const std::uint8_t* dados, int n) override {
    r_.chamadasEscrita.emplace_back(dados, dados + n);
    int aceita = n;
    if (!r_.escritas.empty()) {
      aceita = std::min(n, r_.escritas.front());
      r_.escritas.pop_front();
    }
    if (aceita < 0) return -1;
    r_.escrito.insert(r_.escrito.end(), dados, dados + aceita);
    quadro_.insert(quadro_.end(), dados, dados + aceita);
    if (aceita == n && r_.impressora) {
      r_.impressora(quadro_);
    }
    if (aceita == n) quadro_.clear();
    return aceita;
  }

  // Empties both queues: replies not yet read are gone.
  bool Limpa() override {
    ++r_.limpezas;
    r_.leituras.clear();
    quadro_.clear();
    return true;
  }
  bool DefineRTS(bool) override { return false; }  // like a pseudo-terminal: no modem lines

 private:
  RoteiroSerial& r_;
  Bytes quadro_;
};

// A link whose serial ports all forward to `roteiro`.
// Opens the scripted port whatever the path.
inline PrinterLink::AbridorSerial AbridorFalso(RoteiroSerial& roteiro) {
  return
      [&roteiro](const std::string&, std::uint32_t, std::string*) -> std::unique_ptr<PortaSerial> {
        return std::make_unique<PortaFalsa>(roteiro);
      };
}

inline std::unique_ptr<PrinterLink> LinkFalso(RoteiroSerial& roteiro) {
  return std::make_unique<PrinterLink>(AbridorFalso(roteiro));
}

}  // namespace zq417::teste
