// The emulator's packet parser: zq417::sim::ImpressoraEmulada::Recebe fed the input in pieces, with
// time passing and Avanca run between them as the emulator's event loop runs it, and the link
// dropped whenever the printer or the input says so. Every action must come out on time and in
// order, and nothing may stay overdue.
#include <string>
#include <vector>

#include "fuzz/apoio/DadosFuzz.h"
#include "protocol/Catalogo.h"
#include "sim/ImpressoraEmulada.h"
#include "sim/Registro.h"
#include "sim/Roteiro.h"

namespace {

using namespace zq417;
using sim::Ato;

constexpr double MsPorPasso = 10;  // one step of the input's clock
constexpr std::uint16_t Desconectar = 0xFFFF;

struct Verificador {
  sim::ImpressoraEmulada& impressora;
  const sim::ConfigImpressora& config;
  double ultimaAcao = 0;
  bool fimAtendido = false;

  void Avanca(double agora) {
    std::vector<Ato> acoes;
    impressora.Avanca(agora, acoes);
    bool derrubar = false;
    for (const Ato& a : acoes) {
      EXIGE(a.quando <= agora);       // nothing before its time
      EXIGE(a.quando >= ultimaAcao);  // and in the order of their times
      ultimaAcao = a.quando;
      switch (a.tipo) {
        case Ato::Tipo::Envia:
          EXIGE(!a.bytes.empty());
          break;
        case Ato::Tipo::FimAtendido:
          fimAtendido = true;
          EXIGE(a.bytes.empty());
          break;
        case Ato::Tipo::Reinicia:
          EXIGE(fimAtendido);  // a restart follows an answered end packet
          derrubar = true;
          break;
        case Ato::Tipo::Derruba:
        case Ato::Tipo::Desliga:
          derrubar = true;
          break;
        case Ato::Tipo::GravaImagem: {
          EXIGE(config.guardaImagem);
          const auto imagem = impressora.Imagem();
          EXIGE(!imagem.empty() && imagem.size() % TamBloco == 0);
          EXIGE(imagem.size() <= 65535u * TamBloco);
          break;
        }
        case Ato::Tipo::GravaRegistro:
          break;
      }
    }
    // Everything due by now has been handed over.
    const auto prazo = impressora.ProximoPrazo();
    EXIGE(!prazo || *prazo > agora);
    // A dropped link or a restart closes the channel, as the emulator's channels do.
    if (derrubar) Desconecta(agora);
  }

  void Desconecta(double agora) {
    impressora.Desconecta(agora);
    EXIGE(!impressora.ProximoPrazo());  // nothing left to do for a peer that is gone
  }
};

}  // namespace

// The input: a byte of flags (bit 0: keep the image; bits 1-2: the answer delays), a byte with the
// length of one scripted answer rule ("STAGE=ANSWER", as --on takes it) and the rule, then
// pieces: a byte of time steps to let pass, a two-byte length (0xFFFF: the link drops) and the
// bytes that arrive.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::LeitorDados entrada(dados, tamanho);
  sim::ConfigImpressora config;
  const std::uint8_t bandeiras = entrada.Byte();
  config.guardaImagem = (bandeiras & 1) != 0;
  config.atrasoResposta = (bandeiras & 2) != 0 ? 30 : 0;
  config.atrasoPronto = (bandeiras & 4) != 0 ? 0 : 1000;
  const std::string regra = entrada.Texto(entrada.Byte());
  // A refused rule: the emulator refuses to start, so the run ends here.
  if (!regra.empty() && !config.roteiro.Acrescenta(regra).empty()) return 0;

  sim::Registro registro(1);
  sim::ImpressoraEmulada impressora(0, config, registro);
  Verificador v{impressora, config};
  double agora = 0;
  while (!entrada.Vazio()) {
    agora += entrada.Byte() * MsPorPasso;
    v.Avanca(agora);
    const std::uint16_t n = entrada.Numero16();
    if (n == Desconectar) {
      v.Desconecta(agora);
      continue;
    }
    const fuzz::Bytes pedaco = entrada.Pedaco(n);
    impressora.Recebe(pedaco, agora);
    v.Avanca(agora);
  }
  // Let every timer run out, each at its time: every step hands over at least one action.
  while (const auto prazo = impressora.ProximoPrazo()) v.Avanca(*prazo);
  return 0;
}
