// The firmware image check: ConfereImagem against a catalogue row the input makes up (length and
// sum), and against the real rows. An image passes exactly when its length and its sum, added here
// on their own, are the row's; a passing image, laid out for the transfer, announces the row's sum
// in the header and keeps its bytes, zeros behind them.
#include <algorithm>
#include <numeric>

#include "fuzz/apoio/DadosFuzz.h"
#include "protocol/Catalogo.h"
#include "update/Imagens.h"

namespace {

using namespace zq417;

void Confere(const ModeloImpressora& modelo, std::span<const std::uint8_t> dados) {
  const ConferenciaImagem c = ConfereImagem(modelo, dados);
  if (dados.size() != modelo.Tamanho) {
    EXIGE(c.falha == FalhaImagem::Tamanho);
    return;
  }
  const auto soma =
      static_cast<std::uint16_t>(std::accumulate(dados.begin(), dados.end(), 0ull) % 65536);
  EXIGE(c.soma == soma);
  EXIGE(c.falha == (soma == modelo.SomaFirmware ? FalhaImagem::Nenhuma : FalhaImagem::Soma));
  if (c.falha != FalhaImagem::Nenhuma) return;

  const ImagemPreparada p = PreparaImagem(ImagemFirmware{{dados.begin(), dados.end()}});
  const auto tamanho = static_cast<std::int32_t>(dados.size());
  EXIGE(p.TotalBlocos == (tamanho + TamBloco - 1) / TamBloco);
  EXIGE(p.SomaFirmware == modelo.SomaFirmware);
  const std::uint8_t* buf = p.BufFirmware.get();
  EXIGE(std::equal(dados.begin(), dados.end(), buf));
  EXIGE(std::all_of(buf + tamanho, buf + p.TotalBlocos * TamBloco, [](auto b) { return b == 0; }));
}

}  // namespace

// The input: the row's length less one and its sum (two bytes each, high byte first), then the
// image's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::LeitorDados entrada(dados, tamanho);
  const std::uint32_t tamanhoLinha = 1u + entrada.Numero16();
  const std::uint16_t somaLinha = entrada.Numero16();
  const fuzz::Bytes imagem = entrada.Resto();
  const ModeloImpressora linha{1,        ":00001", "fuzz", "00.00.00", "01/01/2000", tamanhoLinha,
                               somaLinha};
  Confere(linha, imagem);
  for (const ModeloImpressora& modelo : CatalogoFirmware) Confere(modelo, imagem);
  return 0;
}
