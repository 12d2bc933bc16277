// The command line's network fleet spread over two event loops, against emulated printers on
// loopback TCP at a tenth of the network's pacing: printer i on loop i mod 2 for the whole run, and
// in each stage each loop on a thread of its own; one printer is called off while the printers of
// the other loop are in update mode, and only it stops; a printer that falls silent mid-transfer
// and those whose connections are refused end with their own failures; the others are updated;
// nothing is heard of a printer after its visit has concluded.
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/Atualizar.h"
#include "cli/Frota.h"
#include "printer/ConducaoVisita.h"
#include "protocol/Catalogo.h"
#include "tests/apoio/EmuladorExterno.h"
#include "tests/apoio/FirmwareSubstituto.h"
#include "tests/standin/ImagensSubstitutas.h"
#include "update/Transferencia.h"
#include "visit/RelatorioVisita.h"

namespace zq417 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using C = ResultadoComando;

// A hang guard for a loaded machine, not a speed target.
constexpr auto Folga = 120s;
constexpr int Blocos = 225;  // the 20001 stand-in, the emulator's model

// The front end of the run (called from the loops' threads): notes what it hears of each printer
// and on which thread, and what comes after a printer's last word. When the update of `parada`
// begins, it waits, on that printer's loop, until `emModo` printers have entered update mode, and
// then calls the fleet off.
class FrenteDoTeste final : public FrenteVisita {
 public:
  struct Ouvido {
    std::set<std::thread::id> fios[2];  // those of the identifications, those of the updates
    bool concluiu = false;
    int depoisDoFim = 0;  // calls after the final report was shown
  };

  FrenteDoTeste(std::string parada, int emModo) : parada_(std::move(parada)), emModo_(emModo) {}

  void EntraEmModo(const RelatorioVisita& r) override {
    Nota(r);
    const std::lock_guard trava(mutex_);
    ++entraram_;
    mudou_.notify_all();
  }
  void SaiDeModo(const RelatorioVisita& r) override { Nota(r); }
  void Registra(const RelatorioVisita& r) override { Nota(r); }
  void Mostra(const RelatorioVisita& r, const ProgressoVisita& p) override {
    Nota(r);
    if (p.tipo == ProgressoVisita::Tipo::Concluiu) {
      const std::lock_guard trava(mutex_);
      ouvidos_[r.alvo].concluiu = true;
    }
    if (r.alvo != parada_ || p.tipo != ProgressoVisita::Tipo::Iniciou) return;
    std::unique_lock trava(mutex_);
    esperou_ = mudou_.wait_for(trava, Folga, [this] { return entraram_ >= emModo_; });
    entraramNaParada_ = entraram_;
    trava.unlock();
    interrompe();
  }

  std::function<void()> interrompe;
  // The updates have begun: what is heard from here on is theirs. Set between the stages, with
  // no loop running.
  int etapa = 0;

  // After the run.
  const std::map<std::string, Ouvido>& Ouvidos() const { return ouvidos_; }
  bool Esperou() const { return esperou_; }
  int EntraramNaParada() const { return entraramNaParada_; }

 private:
  void Nota(const RelatorioVisita& r) {
    const std::lock_guard trava(mutex_);
    Ouvido& o = ouvidos_[r.alvo];
    o.fios[etapa].insert(std::this_thread::get_id());
    if (o.concluiu) ++o.depoisDoFim;
  }

  const std::string parada_;
  const int emModo_;
  std::mutex mutex_;
  std::condition_variable mudou_;
  std::map<std::string, Ouvido> ouvidos_;
  int entraram_ = 0;
  bool esperou_ = false;
  int entraramNaParada_ = -1;
};

TEST(FrotaEmLacos, CadaImpressoraNoSeuLacoComSeuDesfecho) {
  const fs::path pasta =
      fs::temp_directory_path() / ("zq417-frota-lacos-" + std::to_string(::getpid()));
  fs::remove_all(pasta);
  fs::create_directories(pasta);
  // Emulated printers 0 and 3 healthy, 1 the one called off, 2 silent from block 100 on.
  auto emulador =
      teste::EmuladorExterno::Tcp(pasta / "frota.json", {"--on", "2:block.100=silence"}, 4);

  // Targets in this order: loop 0 takes 0, 2, 4 and 6; loop 1 takes 1, 3 and 5, of which only the
  // one called off reaches its update (the refused ones end in their identifications), so its
  // loop is free to wait for the other loop's three to enter update mode.
  struct Linha {
    std::string nome;
    int impressora;  // in the emulator; -1: nothing listens there
    C resultado;
    std::optional<ResultadoTransferencia> desfecho;
  };
  const std::vector<Linha> linhas = {
      {"saudável", 0, C::Atualizada, ResultadoTransferencia::Sucesso},
      {"chamada fora", 1, C::Cancelada, ResultadoTransferencia::Cancelada},
      {"calada no bloco 100", 2, C::FalhouEmModoAtualizacao,
       ResultadoTransferencia::ImpressoraNaoResponde},
      {"porta fechada", -1, C::NaoEncontrada, std::nullopt},
      {"outra saudável", 3, C::Atualizada, ResultadoTransferencia::Sucesso},
      {"outra porta fechada", -1, C::NaoEncontrada, std::nullopt},
      {"mais uma porta fechada", -1, C::NaoEncontrada, std::nullopt},
  };
  std::vector<Destino> destinos;
  for (const Linha& l : linhas)
    destinos.push_back(Destino::Rede(
        "127.0.0.1", l.impressora >= 0 ? emulador.Porta(l.impressora) : teste::PortaSemNinguem()));

  const auto firmware = std::make_shared<const FirmwareDisponivel>(teste::FirmwareSubstituto());
  FrenteDoTeste frente(destinos[1].texto, 3);
  const std::unique_ptr<cli::Frota> frota = cli::FrotaEventos(
      destinos, 0, cli::OpcoesDasVisitas({}, *firmware), FonteDe(firmware), frente, 2);
  frente.interrompe = [&frota] { frota->Interrompe(); };

  frota->Identifica();
  ASSERT_EQ(frota->visitas.size(), linhas.size());
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    SCOPED_TRACE(linhas[i].nome);
    EXPECT_EQ(frota->visitas[i]->Relatorio().alvo, destinos[i].texto) << "the targets' order";
    EXPECT_EQ(frota->visitas[i]->EsperaResposta(), linhas[i].impressora >= 0);
  }
  frente.etapa = 1;
  frota->Atualiza(true);

  EXPECT_TRUE(frente.Esperou()) << "the other loop's printers never all entered update mode";
  EXPECT_EQ(frente.EntraramNaParada(), 3);
  const nlohmann::json registro = emulador.Registro();
  EXPECT_TRUE(registro["errors"].empty()) << registro["errors"];
  const auto& ouvidos = frente.Ouvidos();
  // Of each stage, the threads each loop's printers were heard on.
  std::set<std::thread::id> fiosDoLaco[2][2];
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const Linha& l = linhas[i];
    SCOPED_TRACE(l.nome);
    const MaquinaVisita& visita = *frota->visitas[i];
    const RelatorioVisita& r = visita.Relatorio();
    EXPECT_TRUE(visita.Concluiu());
    EXPECT_EQ(r.resultado, l.resultado) << r.Mensagem();
    EXPECT_EQ(r.desfecho, l.desfecho);

    const auto o = ouvidos.find(destinos[i].texto);
    ASSERT_NE(o, ouvidos.end());
    EXPECT_TRUE(o->second.concluiu);
    EXPECT_EQ(o->second.depoisDoFim, 0) << "heard of after its end";
    for (int etapa = 0; etapa < 2; ++etapa)
      fiosDoLaco[etapa][i % 2].insert(o->second.fios[etapa].begin(), o->second.fios[etapa].end());

    if (l.impressora < 0) continue;
    std::vector<std::string> quadros;
    int blocos = 0;
    for (const auto& p : registro["packets"]) {
      if (p["printer"] != l.impressora) continue;
      quadros.push_back(p["kind"]);
      if (p["kind"] == "block") ++blocos;
    }
    const bool entrou = std::find(quadros.begin(), quadros.end(), "entry") != quadros.end();
    EXPECT_EQ(entrou, l.resultado != C::Cancelada) << "called off before its entry packet";
    // The image is whole exactly when success is reported, each block written once.
    const std::vector<std::uint8_t> recebida = emulador.Recebida(l.impressora);
    if (l.resultado != C::Atualizada) {
      EXPECT_TRUE(recebida.empty());
      continue;
    }
    EXPECT_EQ(blocos, Blocos);
    const std::vector<std::uint8_t> substituta =
        teste::GeraImagemSubstituta(*ModeloPorCodigo(r.codigo));
    ASSERT_EQ(recebida.size(), static_cast<std::size_t>(Blocos) * TamBloco);
    EXPECT_TRUE(std::equal(substituta.begin(), substituta.end(), recebida.begin()));
  }
  // In each stage, two loops, each on a thread of its own: the refused printers of both are heard
  // in the identifications, the updates of both in the updates.
  for (int etapa = 0; etapa < 2; ++etapa) {
    SCOPED_TRACE(etapa);
    EXPECT_EQ(fiosDoLaco[etapa][0].size(), 1u);
    EXPECT_EQ(fiosDoLaco[etapa][1].size(), 1u);
    EXPECT_NE(fiosDoLaco[etapa][0], fiosDoLaco[etapa][1]);
  }
  fs::remove_all(pasta);
}

}  // namespace
}  // namespace zq417
