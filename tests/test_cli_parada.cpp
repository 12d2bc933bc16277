// zq417 update told to stop, and the lock that keeps the computer up, against emulated printers:
// Ctrl-C and SIGTERM before and after the printers' entry packets, over the network and a serial
// line; logind's inhibitor lock taken at each entry packet and let go at each outcome, on a system
// bus of the test's own; an update without a bus or without logind.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "protocol/Catalogo.h"
#include "tests/apoio/Ambiente.h"
#include "tests/apoio/EmuladorExterno.h"
#include "tests/apoio/LogindFalso.h"
#include "tests/apoio/Processo.h"
#include "tests/standin/ImagensSubstitutas.h"

namespace zq417 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using teste::EmuladorExterno;
using teste::Processo;
using teste::Programa;

const std::string Interrompida =
    "Interrompida antes de entrar em modo de atualização: a impressora não foi alterada.";
const std::string Cancelou =
    "Interrompido: só terminam as impressoras que já estão em modo de atualização; as outras não "
    "recebem mais nada.";
const std::string NadaMais =
    "Interrompido: nenhuma impressora está em modo de atualização; nada mais é enviado às "
    "impressoras.";

class Parada : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta_ = teste::PastaDoTeste("zq417-parada");
    teste::GravaImagensSubstitutas(pasta_ / "firmware");
    teste::DefineAmbiente("ZQ417_FIRMWARE_DIR", pasta_ / "firmware");
    teste::DefineAmbiente("XDG_STATE_HOME", pasta_ / "estado");
  }
  void TearDown() override {
    teste::RemoveAmbiente("ZQ417_FIRMWARE_DIR");
    teste::DefineAmbiente("XDG_STATE_HOME", ZQ417_ESTADO_TESTES);
    fs::remove_all(pasta_);
  }

  // The run's history: each line's result, by target.
  std::multimap<std::string, std::string> Historico() const {
    std::ifstream arquivo(pasta_ / "estado" / "zq417" / "historico.jsonl", std::ios::binary);
    std::multimap<std::string, std::string> resultados;
    for (std::string linha; std::getline(arquivo, linha);) {
      const auto j = nlohmann::json::parse(linha);
      resultados.emplace(j["target"], j["result"]);
    }
    return resultados;
  }

  // Waits until `condicao` holds: a hang guard, not a limit on speed.
  static bool Ate(const std::function<bool()>& condicao, std::chrono::seconds limite = 60s) {
    const auto prazo = std::chrono::steady_clock::now() + limite;
    while (!condicao()) {
      if (std::chrono::steady_clock::now() > prazo) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  static bool ImagemCerta(const std::vector<std::uint8_t>& recebida) {
    const auto certa = teste::GeraImagemSubstituta(*ModeloPorCodigo(20001));
    return recebida.size() == 225u * 1024 &&
           std::equal(certa.begin(), certa.end(), recebida.begin()) &&
           std::all_of(recebida.begin() + static_cast<long>(certa.size()), recebida.end(),
                       [](std::uint8_t b) { return b == 0; });
  }

  // The --json objects the run printed, by target.
  static std::map<std::string, nlohmann::json> PorAlvo(const std::string& saida) {
    std::map<std::string, nlohmann::json> porAlvo;
    std::istringstream linhas(saida);
    for (std::string linha; std::getline(linhas, linha);) {
      const auto j = nlohmann::json::parse(linha);
      porAlvo[j["target"]] = j;
    }
    return porAlvo;
  }

  static std::size_t Vezes(const std::string& texto, const std::string& parte) {
    std::size_t n = 0;
    for (auto p = texto.find(parte); p != std::string::npos; p = texto.find(parte, p + 1)) ++n;
    return n;
  }

  fs::path pasta_;
};

struct CasoParada {
  const char* id;  // the case's name among the tests
  const char* nome;
  bool serial;
  int sinal;
  int vezes;  // requests, a second apart
  // The emulator's options. With slow replies the re-check is still waiting for its reply when
  // the signal comes; and the transfers of printers 0 and 1 still have some 19 s to go once their
  // first block is reported (225 replies 80 ms late, and a tenth of the pauses), far more than a
  // loaded machine takes to send the signals, so that both find them still under way, and printer
  // 2 waiting.
  std::vector<std::string> emulador;
  // Printers 0 and 1 run first (--jobs 2); the signal comes once both are there: "re-check"
  // (the emulator has logged their second version query) or "blocks" (the run has reported
  // their first block, well past the entry packet).
  std::string momento;
  std::vector<bool> atualizadas;  // per printer: its whole image, or nothing past the re-check
  int codigo;
  std::vector<std::string> linhas;  // on standard error, each as often as `vezes` says
};

const CasoParada CasosParada[] = {
    {"CtrlCAntesDaEntrada",
     "Ctrl-C antes da entrada",
     false,
     SIGINT,
     1,
     {"--reply-delay", "1500"},
     "re-check",
     {false, false, false},
     5,
     {NadaMais}},
    {"SigtermAntesDaEntrada",
     "SIGTERM antes da entrada",
     false,
     SIGTERM,
     1,
     {"--reply-delay", "1500"},
     "re-check",
     {false, false, false},
     5,
     {NadaMais}},
    {"CtrlCDuasVezesDepoisDaEntrada",
     "Ctrl-C duas vezes depois da entrada",
     false,
     SIGINT,
     2,
     {"--reply-delay", "80"},
     "blocks",
     {true, true, false},
     5,
     {"Aguardando 2 impressoras em modo de atualização terminarem a transferência; "
      "interrompê-las agora as deixaria sem firmware: "}},
    {"SigtermDepoisDaEntrada",
     "SIGTERM depois da entrada",
     false,
     SIGTERM,
     1,
     {"--reply-delay", "80"},
     "blocks",
     {true, true, false},
     5,
     {"Aguardando 2 impressoras em modo de atualização terminarem a transferência; "
      "interrompê-las agora as deixaria sem firmware: "}},
    {"CtrlCNaSerialDepoisDaEntrada",
     "Ctrl-C na porta serial depois da entrada",
     true,
     SIGINT,
     2,
     {},
     "blocks",
     {true},
     0,
     {"Aguardando 1 impressora em modo de atualização terminar a transferência; "
      "interrompê-la agora a deixaria sem firmware: "}},
};

// One case of CasosParada a test, so that the cases run side by side.
class ParadaPorCaso : public Parada, public ::testing::WithParamInterface<std::size_t> {};

// Told to stop while every printer is still before its entry packet (the version re-check of a
// slow printer, or waiting its turn), and while some are past it: the printers past it get their
// whole image and their outcome, the others hear nothing more than identification and the
// re-check; the summary comes, with the most serious exit code.
TEST_P(ParadaPorCaso, CtrlCESigtermDuranteAAtualizacao) {
  const std::vector<std::string> Identificacao{"model_query", "model_query", "version_query"};
  const std::vector<std::string> ComReleitura{"model_query", "model_query", "version_query",
                                              "version_query"};
  const CasoParada& c = CasosParada[GetParam()];
  const int quantas = c.serial ? 1 : 3;
  EmuladorExterno impressoras =
      c.serial ? EmuladorExterno::Pty(pasta_ / "zq4170", c.emulador)
               : EmuladorExterno::Tcp(pasta_ / "frota.json", c.emulador, quantas);
  std::vector<std::string> args{
      Programa("zq417-ritmo-curto"), "update", "--yes", "--json", "--jobs", "2"};
  const auto alvos = impressoras.Alvos();
  args.insert(args.end(), alvos.begin(), alvos.end());
  Processo zq(args);

  const auto chegou = [&] {
    if (c.momento == "blocks") {
      zq.Terminou();  // collects what it said so far
      return Vezes(zq.Erros(), "] bloco 0 de 225") == (c.serial ? 1u : 2u);
    }
    for (int i = 0; i < (c.serial ? 1 : 2); ++i) {
      const auto tipos = impressoras.QuadrosAteAgora(i);
      if (std::count(tipos.begin(), tipos.end(), "version_query") != 2) return false;
    }
    return true;
  };
  ASSERT_TRUE(Ate(chegou)) << zq.Erros();
  for (int v = 0; v < c.vezes; ++v) {
    if (v > 0) std::this_thread::sleep_for(1s);
    zq.Sinal(c.sinal);
  }
  // A transfer over the serial line takes about 24 s: the wait is a hang guard.
  EXPECT_EQ(zq.Espera(150s), c.codigo) << zq.Erros();
  for (const std::string& linha : c.linhas) {
    EXPECT_EQ(Vezes(zq.Erros(), linha), static_cast<std::size_t>(c.vezes)) << zq.Erros();
  }
  if (c.momento == "blocks") {
    EXPECT_EQ(Vezes(zq.Erros(), Cancelou), 1u) << zq.Erros();
  }

  const auto porAlvo = PorAlvo(zq.Saida());
  ASSERT_EQ(porAlvo.size(), static_cast<std::size_t>(quantas)) << zq.Saida() << zq.Erros();
  // Every printer's outcome is in the history too, those that never had their turn included.
  const auto historico = Historico();
  EXPECT_EQ(historico.size(), static_cast<std::size_t>(quantas));
  for (int i = 0; i < quantas; ++i) {
    SCOPED_TRACE("impressora " + std::to_string(i));
    // A serial port's long path is shortened in the report: the one object there is.
    const auto& j = c.serial ? porAlvo.begin()->second
                             : porAlvo.at(impressoras.Enderecos()[static_cast<std::size_t>(i)]);
    const auto tipos = impressoras.Quadros(i);
    if (!c.serial) {
      const auto linha = historico.find(impressoras.Enderecos()[static_cast<std::size_t>(i)]);
      ASSERT_NE(linha, historico.end());
      EXPECT_EQ(linha->second, j["result"]);
    }
    if (c.atualizadas[static_cast<std::size_t>(i)]) {
      EXPECT_EQ(j["result"], "updated") << j;
      EXPECT_TRUE(ImagemCerta(impressoras.Recebida(i)));
    } else {
      EXPECT_EQ(j["result"], "cancelled") << j;
      EXPECT_EQ(j["message"], Interrompida);
      EXPECT_TRUE(impressoras.Recebida(i).empty());
      // Identification, and the re-check for those whose transfer had begun: nothing more.
      EXPECT_TRUE(tipos == Identificacao || tipos == ComReleitura)
          << ::testing::PrintToString(tipos);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Casos, ParadaPorCaso,
                         ::testing::Range<std::size_t>(0, std::size(CasosParada)),
                         [](const auto& info) { return CasosParada[info.param].id; });

// logind's lock, on a bus of the test's own: asked for with the right what, who, why and mode as
// each entry packet goes, held while the printer waits for its image, its descriptor closed at
// the outcome (a success, an error ending), and never asked for by a transfer that ends before
// its entry. One printer at a time, so each lock shows where one transfer ends and the next
// begins.
TEST_F(Parada, TravaDoLogindDaEntradaAoDesfecho) {
  teste::LogindFalso logind(pasta_);
  // 0: updated; 1: silent at the re-check, before its entry; 2: block 3 refused, in update mode;
  // 3: updated.
  EmuladorExterno frota = EmuladorExterno::Tcp(
      pasta_ / "frota.json", {"--on", "1:version.2=silence", "--on", "2:block.3=hex:1504"}, 4);
  std::vector<std::string> args{
      Programa("zq417-ritmo-curto"), "update", "--yes", "--json", "--jobs", "1"};
  const auto alvos = frota.Alvos();
  args.insert(args.end(), alvos.begin(), alvos.end());
  Processo zq(args);

  // Held while the first printer takes its blocks.
  ASSERT_TRUE(Ate([&] {
    zq.Terminou();  // collects what it said so far
    return zq.Erros().find("] bloco 0 de 225") != std::string::npos;
  }));
  EXPECT_EQ(logind.Seguras(), 1) << logind.Eventos();

  EXPECT_EQ(zq.Espera(120s), 4) << zq.Erros();
  const auto porAlvo = PorAlvo(zq.Saida());
  ASSERT_EQ(porAlvo.size(), 4u) << zq.Saida();
  const std::vector<std::string> resultados{"updated", "failed", "failed_in_update_mode",
                                            "updated"};
  for (std::size_t i = 0; i < resultados.size(); ++i) {
    EXPECT_EQ(porAlvo.at(frota.Enderecos()[i])["result"], resultados[i]) << i;
  }
  EXPECT_EQ(zq.Erros().find("Aviso: não foi possível impedir"), std::string::npos) << zq.Erros();

  // Three transfers past their entry: three locks, each let go before the next was taken.
  const nlohmann::json trava{{"what", "shutdown:sleep:handle-lid-switch"},
                             {"who", "ZQ417"},
                             {"why", "Atualização de firmware em andamento"},
                             {"mode", "block"}};
  nlohmann::json esperados = nlohmann::json::array();
  for (int n = 0; n < 3; ++n) {
    nlohmann::json toma = trava;
    toma["event"] = "inhibit";
    toma["lock"] = n;
    esperados.push_back(toma);
    esperados.push_back({{"event", "released"}, {"lock", n}});
  }
  EXPECT_EQ(logind.Eventos(), esperados);
}

// Where there is no system bus, or no logind on it (a container, a minimal machine), the update
// goes on, and the run says once that the computer is not kept up.
TEST_F(Parada, SemBarramentoOuSemLogind) {
  for (const bool barramento : {false, true}) {
    SCOPED_TRACE(barramento ? "sem logind" : "sem barramento");
    std::optional<teste::LogindFalso> soBarramento;
    if (barramento) soBarramento.emplace(pasta_, false);
    EmuladorExterno frota = EmuladorExterno::Tcp(pasta_ / "frota.json", {}, 2);
    std::vector<std::string> args{
        Programa("zq417-ritmo-curto"), "update", "--yes", "--json", "--jobs", "1"};
    const auto alvos = frota.Alvos();
    args.insert(args.end(), alvos.begin(), alvos.end());
    Processo zq(args);
    EXPECT_EQ(zq.Espera(120s), 0) << zq.Erros();
    EXPECT_EQ(Vezes(zq.Erros(),
                    "Aviso: nada impede este computador de suspender ou desligar durante a "
                    "atualização: mantenha-o ligado e acordado até o fim."),
              1u)
        << zq.Erros();
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(ImagemCerta(frota.Recebida(i))) << i;
    }
  }
}

}  // namespace
}  // namespace zq417
