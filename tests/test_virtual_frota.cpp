// A fleet of 10,000 network printers updated at once in virtual time, through the event-loop
// driver (one loop, one link per printer) and the simulated network: 100 printers fall silent in
// the middle of their transfer and 100 give every reply in pieces. Every healthy printer is
// updated, each silent one is named with its own outcome and hears nothing after it, and what the
// updater's processor time comes to per printer is printed: in virtual time it is the engine's own
// cost, with no system call in it. ZQ417_FROTA sets another size (the silent and the split ones
// stay a hundredth each).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <nlohmann/json.hpp>
#include <set>

#include "protocol/Catalogo.h"
#include "protocol/MaquinaIdentificacao.h"
#include "protocol/MaquinaTransferencia.h"
#include "simulacao/LacoVirtual.h"
#include "simulacao/RedeSimulada.h"
#include "simulacao/RedeVirtual.h"
#include "simulacao/Sorteio.h"
#include "tests/apoio/VisitaVirtual.h"
#include "tests/standin/ImagensSubstitutas.h"

namespace zq417 {
namespace {

using simulacao::Instante;
constexpr int Blocos = 225;  // the 20001 stand-in

// One printer of the fleet: its link, its machines, and how it ended.
struct Impressora {
  enum class Tipo { Saudavel, Calada, EmPedacos };
  Tipo tipo = Tipo::Saudavel;
  int blocoCalado = -1;
  std::unique_ptr<simulacao::LinkEventosVirtual> link;
  std::unique_ptr<MaquinaIdentificacao> identificacao;
  std::unique_ptr<MaquinaTransferencia> transferencia;
  std::string conexaoFalhou;
  std::optional<Deteccao> deteccao;
  std::optional<ResultadoTransferencia> resultado;
  Instante fim{};
};

// What each printer received, from its log as it goes.
struct Recebidos {
  std::vector<std::uint8_t> escritasBloco = std::vector<std::uint8_t>(Blocos, 0);
  int cabecalhos = 0;
  int fins = 0;
  long ultimoBloco = -1;
};

// 10,000 printers; in an unoptimised build (the sanitizers' builds that ./test runs) a tenth of
// them, the same decisions at a tenth of the processor time: there each printer costs some 25 ms
// of unoptimised, instrumented code, and 10,000 would take minutes.
int TamanhoDaFrota() {
  if (const char* n = std::getenv("ZQ417_FROTA"); n != nullptr && *n != '\0') return std::stoi(n);
#ifdef __OPTIMIZE__
  return 10000;
#else
  return 1000;
#endif
}

TEST(FrotaVirtual, MilharesDeImpressorasNumLacoSo) {
  const int total = TamanhoDaFrota();
  const int umCentesimo = std::max(1, total / 100);
  const std::uint64_t semente = teste::Sementes("frota", 1).front();
  SCOPED_TRACE(teste::ComoRepetir("frota", semente));

  const auto substituta = teste::GeraImagemSubstituta(*ModeloPorCodigo(20001));
  const auto imagem = std::make_shared<const ImagemPreparada>(PreparaImagem({substituta}));

  // Which printers fall silent (and at which block) and which give their replies in pieces, drawn
  // from the seed.
  simulacao::Sorteio sorteio(simulacao::SementeDe(semente, "frota"));
  std::vector<Impressora> frota(static_cast<std::size_t>(total));
  for (int escolhidas = 0; escolhidas < 2 * umCentesimo;) {
    Impressora& p = frota[static_cast<std::size_t>(sorteio.Entre(0, total - 1))];
    if (p.tipo != Impressora::Tipo::Saudavel) continue;
    p.tipo = escolhidas++ < umCentesimo ? Impressora::Tipo::Calada : Impressora::Tipo::EmPedacos;
    if (p.tipo == Impressora::Tipo::Calada)
      p.blocoCalado = static_cast<int>(sorteio.Entre(1, Blocos - 2));
  }
  sim::ConfigImpressora saudavel;
  sim::ConfigImpressora emPedacos;
  ASSERT_EQ(teste::ConfiguraComo(emPedacos,
                                 {"--split", "model=3:40", "--split", "version=3:40", "--split",
                                  "entry=2:30", "--split", "ready=2:80", "--split", "header=2:30",
                                  "--split", "block=2:20", "--split", "end=2:60"}),
            "");
  std::deque<sim::ConfigImpressora> caladas;  // each its own block

  simulacao::LacoVirtual laco;
  simulacao::RedeSimulada rede(laco, semente, total, false, false);
  std::vector<Recebidos> recebidos(static_cast<std::size_t>(total));
  rede.Registro().ouvinte = [&recebidos](const sim::QuadroRegistrado& p) {
    Recebidos& r = recebidos[static_cast<std::size_t>(p.impressora)];
    switch (p.tipo) {
      case sim::TipoQuadro::Cabecalho:
        ++r.cabecalhos;
        break;
      case sim::TipoQuadro::Fim:
        ++r.fins;
        break;
      case sim::TipoQuadro::Bloco:
        if (p.indice >= 0 && p.indice < Blocos)
          ++r.escritasBloco[static_cast<std::size_t>(p.indice)];
        r.ultimoBloco = p.indice;
        break;
      default:
        break;
    }
  };
  for (int i = 0; i < total; ++i) {
    Impressora& p = frota[static_cast<std::size_t>(i)];
    const sim::ConfigImpressora* config = &saudavel;
    if (p.tipo == Impressora::Tipo::EmPedacos) config = &emPedacos;
    if (p.tipo == Impressora::Tipo::Calada) {
      caladas.emplace_back();
      EXPECT_EQ(
          caladas.back().roteiro.Acrescenta("block." + std::to_string(p.blocoCalado) + "=silence"),
          "");
      config = &caladas.back();
    }
    // Printer i at 127.0.0.1, port 20000 + i: the simulated network reaches nothing real.
    rede.PoeNaRede(i, "127.0.0.1", 20000 + i, *config);
  }

  // Every printer at once: connect, identify, update.
  const std::clock_t processador = std::clock();
  const auto relogio = std::chrono::steady_clock::now();
  int terminadas = 0;
  for (int i = 0; i < total; ++i) {
    Impressora& p = frota[static_cast<std::size_t>(i)];
    p.link = std::make_unique<simulacao::LinkEventosVirtual>(rede);
    const auto termina = [&p, &terminadas, &laco] {
      p.fim = laco.Agora();
      p.link->FechaConexao();
      ++terminadas;
    };
    p.link->Conecta("127.0.0.1", 20000 + i, [&p, &imagem, termina](const std::string& motivo) {
      p.conexaoFalhou = motivo;
      if (!motivo.empty()) return termina();
      p.identificacao = std::make_unique<MaquinaIdentificacao>(
          Identificacao{}, InicioIdentificacao::PassagemDeDeteccao);
      p.link->Conduz(*p.identificacao, nullptr, [&p, &imagem, termina] {
        p.deteccao = p.identificacao->Veredito();
        if (p.deteccao != Deteccao::Identificada) return termina();
        const auto& data = p.identificacao->Resultado().DataImpr;
        p.transferencia = std::make_unique<MaquinaTransferencia>(
            imagem,
            std::span<const std::uint8_t, TamDataImpr>(
                reinterpret_cast<const std::uint8_t*>(data.data()), TamDataImpr),
            ViaLink::Rede);
        p.link->Conduz(*p.transferencia, nullptr, [&p, termina] {
          p.resultado = p.transferencia->Resultado();
          termina();
        });
      });
    });
  }
  ASSERT_TRUE(laco.Roda([&] { return terminadas == total; }));
  const double cpu = static_cast<double>(std::clock() - processador) / CLOCKS_PER_SEC;
  const double real =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - relogio).count();
  // The updater's share: the processor time in the proportion of the loop's time it spent running
  // the driver's handlers (a steady clock's time, which a busy machine stretches alike in both).
  const double motor =
      cpu * std::chrono::duration<double>(laco.TempoNosManipuladores()).count() / real;
  const Instante inicio = laco.InstanteDe(0);
  // What the printers still had to do, done: nothing the updater wrote after an ending is missed.
  laco.Roda(nullptr);

  const nlohmann::json registro = nlohmann::json::parse(rede.Registro().Texto());
  EXPECT_TRUE(registro["errors"].empty()) << registro["errors"];
  std::set<int> caladasVistas, caladasEsperadas;
  std::chrono::nanoseconds maisLonga{0};
  for (int i = 0; i < total; ++i) {
    const Impressora& p = frota[static_cast<std::size_t>(i)];
    const Recebidos& r = recebidos[static_cast<std::size_t>(i)];
    const auto& estado = registro["printers"][static_cast<std::size_t>(i)];
    SCOPED_TRACE("impressora " + std::to_string(i));
    ASSERT_EQ(p.conexaoFalhou, "");
    ASSERT_EQ(p.deteccao, Deteccao::Identificada);
    ASSERT_TRUE(p.resultado);
    maisLonga = std::max(maisLonga, p.fim - inicio);
    // Nothing written after its ending.
    ASSERT_TRUE(rede.Escritas(i).ultima);
    EXPECT_LE(*rede.Escritas(i).ultima, p.fim);
    if (p.tipo == Impressora::Tipo::Calada) {
      caladasEsperadas.insert(i);
      if (*p.resultado == ResultadoTransferencia::ImpressoraNaoResponde) caladasVistas.insert(i);
      EXPECT_EQ(r.ultimoBloco, p.blocoCalado) << "a block after the silent one";
      EXPECT_EQ(r.fins, 0);
      EXPECT_FALSE(estado["image_complete"].get<bool>());
      continue;
    }
    // Updated, as on a clean link: one header, every block once, the end, the image whole.
    EXPECT_EQ(*p.resultado, ResultadoTransferencia::Sucesso);
    EXPECT_EQ(r.cabecalhos, 1);
    EXPECT_EQ(r.fins, 1);
    EXPECT_TRUE(std::all_of(r.escritasBloco.begin(), r.escritasBloco.end(),
                            [](std::uint8_t n) { return n == 1; }));
    EXPECT_TRUE(estado["update_ok"].get<bool>());
  }
  // Every silent printer named, each by its own outcome.
  EXPECT_EQ(caladasVistas, caladasEsperadas);
  EXPECT_EQ(static_cast<int>(caladasEsperadas.size()), umCentesimo);

  std::printf(
      "[ virtual  ] frota de %d: %.1f s de processador (%.0f us por impressora), %.1f s no "
      "condutor e nas máquinas (%.0f us por impressora), %.1f s de relógio; a última "
      "terminou em %.1f s virtuais\n",
      total, cpu, 1e6 * cpu / total, motor, 1e6 * motor / total, real,
      std::chrono::duration<double>(maisLonga).count());
}

}  // namespace
}  // namespace zq417
