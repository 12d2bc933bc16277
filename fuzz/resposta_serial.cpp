// PrinterLink::LeResposta on a serial port. The input scripts what each read of the port brings;
// every reply gathered must keep the link's promises: reads of at most 64 bytes, a reply of at
// most 4096 bytes that ends at the first empty read, only its first 1024 bytes in the destination,
// and nothing else of the destination touched.
#include <algorithm>
#include <memory>

#include "fuzz/apoio/DadosFuzz.h"
#include "link/PrinterLink.h"
#include "tests/apoio/PortaFalsa.h"

namespace {

using namespace zq417;
using fuzz::Bytes;

// One read as the link asked for it and as the port answered it.
struct Leitura {
  int pedido;
  int resultado;
  Bytes bytes;  // what the port put in the link's read area
};

// Forwards to the scripted port and notes every read.
class PortaAnotada final : public PortaSerial {
 public:
  PortaAnotada(teste::RoteiroSerial& roteiro, std::vector<Leitura>& leituras)
      : porta_(roteiro), leituras_(leituras) {}
  int Le(std::uint8_t* destino, int n) override {
    // Every read of a reply but its last brings a byte: a reply never takes more reads than this.
    EXIGE(leituras_.size() <= TamAcumula);
    const int r = porta_.Le(destino, n);
    leituras_.push_back({n, r, r > 0 ? Bytes(destino, destino + r) : Bytes{}});
    return r;
  }
  int Escreve(const std::uint8_t* dados, int n) override { return porta_.Escreve(dados, n); }
  bool Limpa() override { return porta_.Limpa(); }
  bool DefineRTS(bool ligado) override { return porta_.DefineRTS(ligado); }

 private:
  teste::PortaFalsa porta_;
  std::vector<Leitura>& leituras_;
};

// The script: one byte per read. 0xFF: the read fails; 0: its time passes with nothing; any
// other value: that many bytes follow, handed out over as many reads as the link's sizes need.
void MontaRoteiro(fuzz::LeitorDados& entrada, teste::RoteiroSerial& roteiro) {
  while (!entrada.Vazio()) {
    const std::uint8_t n = entrada.Byte();
    if (n == 0xFF)
      roteiro.leituras.emplace_back(std::nullopt);
    else
      roteiro.leituras.emplace_back(entrada.Pedaco(n));
  }
}

// One LeResposta, checked against the reads it made.
void LeEConfere(PrinterLink& link, AreaResposta& destino, std::vector<Leitura>& leituras) {
  const AreaResposta antes = destino;
  leituras.clear();
  const int resultado = link.LeResposta(destino);

  EXIGE(!leituras.empty());
  int total = 0;
  Bytes recebido;
  bool falhou = false;
  for (std::size_t i = 0; i < leituras.size(); ++i) {
    const Leitura& l = leituras[i];
    // Each read asks for 64 bytes, or what is left of the 4096 a reply may gather: never for none.
    EXIGE(l.pedido >= 1 && l.pedido == std::min(TamLeitura, TamAcumula - total));
    const bool ultima = i + 1 == leituras.size();
    if (l.resultado < 0) {
      EXIGE(ultima);  // a failed read ends the reply
      falhou = true;
      break;
    }
    if (l.resultado == 0) EXIGE(ultima);  // so does the first empty read
    total += l.resultado;
    recebido.insert(recebido.end(), l.bytes.begin(), l.bytes.end());
    if (ultima && l.resultado > 0) EXIGE(total == TamAcumula);  // or a full gathering area
  }
  EXIGE(resultado >= 0 && resultado <= TamAcumula);

  if (falhou) {
    EXIGE(resultado == 0);
    EXIGE(std::all_of(destino.begin(), destino.begin() + 6, [](auto b) { return b == '9'; }));
    EXIGE(std::equal(destino.begin() + 6, destino.end(), antes.begin() + 6));
    return;
  }
  EXIGE(resultado == total);
  const auto escritos = static_cast<std::size_t>(std::min(total, TamResposta));
  EXIGE(std::equal(recebido.begin(), recebido.begin() + static_cast<long>(escritos),
                   destino.begin()));
  EXIGE(std::equal(destino.begin() + static_cast<long>(escritos), destino.end(),
                   antes.begin() + static_cast<long>(escritos)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::LeitorDados entrada(dados, tamanho);
  teste::RoteiroSerial roteiro;
  std::vector<Leitura> leituras;
  PrinterLink link([&](const std::string&, std::uint32_t, std::string*) {
    return std::make_unique<PortaAnotada>(roteiro, leituras);
  });
  if (link.AbrePorta("COMX", 9600) != 1) std::abort();
  MontaRoteiro(entrada, roteiro);

  // A destination of its own on the heap: a write past its 1024 bytes is ASan's to see. It starts
  // out with bytes no port hands out in order, so an untouched byte shows.
  auto destino = std::make_unique<AreaResposta>();
  for (std::size_t i = 0; i < destino->size(); ++i)
    (*destino)[i] = static_cast<std::uint8_t>(i * 7 + 3);

  // Reply after reply until the script runs out; every reply takes at least one scripted read.
  while (!roteiro.leituras.empty()) LeEConfere(link, *destino, leituras);
  // Nothing more: one read of 64 bytes that brings nothing, and the destination as it was.
  LeEConfere(link, *destino, leituras);
  EXIGE(leituras.size() == 1 && leituras[0].resultado == 0);
  return 0;
}
