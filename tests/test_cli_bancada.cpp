// The command line on a repair bench, against emulated printers whose ports appear in a device
// folder of the test's own: ports --watch, --serial auto, and update --serial auto --loop with
// printers plugged in one after another.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "protocol/Catalogo.h"
#include "tests/apoio/Ambiente.h"
#include "tests/apoio/EmuladorExterno.h"
#include "tests/apoio/Processo.h"
#include "tests/standin/ImagensSubstitutas.h"

namespace zq417 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using teste::EmuladorExterno;
using teste::Processo;
using teste::Programa;

const std::vector<std::string> SoIdentificacao{"model_query", "model_query", "version_query"};

class Bancada : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta_ = teste::PastaDoTeste("zq417-bancada");
    dev_ = pasta_ / "dev";
    fs::create_directories(dev_);
    teste::GravaImagensSubstitutas(pasta_ / "firmware");
    teste::DefineAmbiente("ZQ417_FIRMWARE_DIR", pasta_ / "firmware");
    teste::DefineAmbiente("ZQ417_DEV_DIR", dev_);
    teste::DefineAmbiente("XDG_STATE_HOME", pasta_ / "estado");
  }
  void TearDown() override {
    teste::RemoveAmbiente("ZQ417_FIRMWARE_DIR");
    teste::RemoveAmbiente("ZQ417_DEV_DIR");
    teste::DefineAmbiente("XDG_STATE_HOME", ZQ417_ESTADO_TESTES);
    fs::remove_all(pasta_);
  }

  // A printer plugged into the bench: its port appears as zq4170.
  EmuladorExterno Liga(std::vector<std::string> extras) {
    return EmuladorExterno::Pty(dev_ / "zq4170", std::move(extras));
  }

  fs::path pasta_, dev_;
};

TEST_F(Bancada, DuasImpressorasUmaDepoisDaOutra) {
  Processo zq({Programa("zq417"), "update", "--serial", "auto", "--loop", "--yes"});

  // The first is already up to date: its line, and nothing of an update sent to it.
  EmuladorExterno primeira =
      Liga({"--firmware-version", "03.20.00", "--date", "04/10/2017 08:00:00"});
  const auto linha1 = zq.Linha(60s);
  ASSERT_TRUE(linha1) << zq.Erros();
  EXPECT_EQ(*linha1, "zq4170: ZQ417 L 03.20.00 (04/10/2017): já atualizada");
  EXPECT_EQ(primeira.Quadros(), SoIdentificacao);  // unplugged: the emulator ends, its port goes

  // The next takes its moment to be plugged into the same port: a new printer, with older
  // firmware and the new date after its update.
  std::this_thread::sleep_for(1s);
  EmuladorExterno segunda =
      Liga({"--after-version", "03.20.00", "--after-date", "04/10/2017 08:00:00"});
  // Ctrl-C once its transfer is past the entry packet (its first block has gone): the loop ends
  // after it, its transfer never cut. (Before the entry it would be called off.)
  const auto inicio = std::chrono::steady_clock::now();
  while (!zq.Terminou() && zq.Erros().find("] bloco 0 de 225") == std::string::npos &&
         std::chrono::steady_clock::now() - inicio < 60s)
    std::this_thread::sleep_for(50ms);
  zq.Interrompe();
  // A transfer over the serial line takes about 24 s: the wait is a hang guard.
  const auto linha2 = zq.Linha(150s);
  ASSERT_TRUE(linha2) << zq.Erros();
  EXPECT_TRUE(std::regex_match(
      *linha2, std::regex(R"(zq4170: ZQ417 L 03\.10\.00 \(01/02/2016\): atualizada e verificada)"
                          R"( em [0-9.]+ s)")))
      << *linha2 << "\n"
      << zq.Erros();
  EXPECT_EQ(zq.Espera(60s), 3) << "the most serious seen: already up to date\n" << zq.Erros();
  const auto recebida = segunda.Recebida();
  const auto certa = teste::GeraImagemSubstituta(*ModeloPorCodigo(20001));
  ASSERT_EQ(recebida.size(), 225u * 1024);
  EXPECT_TRUE(std::equal(certa.begin(), certa.end(), recebida.begin()));
  const auto tipos = segunda.Quadros();
  EXPECT_EQ(std::count(tipos.begin(), tipos.end(), "entry"), 1);
  EXPECT_EQ(std::vector<std::string>(tipos.end() - 3, tipos.end()), SoIdentificacao)
      << "identified again after its restart";
  // The summary, a row each.
  const std::string resumo = zq.Saida();
  EXPECT_TRUE(std::regex_search(resumo, std::regex(R"(\nzq4170 .* já atualizada )"))) << resumo;
  EXPECT_TRUE(std::regex_search(resumo, std::regex(R"(\nzq4170 .* atualizada e verificada )")))
      << resumo;
  // Each printer of the bench in the history, the second with the date it gave after its restart.
  std::ifstream historico(pasta_ / "estado" / "zq417" / "historico.jsonl");
  std::vector<nlohmann::json> linhas;
  for (std::string linha; std::getline(historico, linha);)
    linhas.push_back(nlohmann::json::parse(linha));
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[0]["result"], "up_to_date");
  EXPECT_EQ(linhas[0]["verified_date"], nullptr);
  EXPECT_EQ(linhas[1]["result"], "updated");
  EXPECT_EQ(linhas[1]["target"], "zq4170");
  EXPECT_EQ(linhas[1]["verified_date"], "04/10/2017");
}

TEST_F(Bancada, PortasAcompanhadasAteCtrlC) {
  fs::create_symlink("/dev/null", dev_ / "ttyACM0");
  Processo zq({Programa("zq417"), "ports", "--watch", "--json"});
  const auto linha = [&](const std::string& evento, const std::string& porta) {
    const auto l = zq.Linha(20s);
    ASSERT_TRUE(l) << zq.Erros();
    EXPECT_EQ(nlohmann::json::parse(*l),
              (nlohmann::json{
                  {"schema", 2}, {"event", evento}, {"port", porta}, {"path", dev_ / porta}}));
  };
  linha("added", "ttyACM0");  // what is there at start, once the watch is on
  fs::create_symlink("/dev/null", dev_ / "zq4170");
  linha("added", "zq4170");
  fs::remove(dev_ / "ttyACM0");
  linha("removed", "ttyACM0");
  zq.Interrompe();
  EXPECT_EQ(zq.Espera(20s), 0);
  EXPECT_EQ(zq.Saida(), "");
}

// --serial auto takes the one printer port there is, and says why not when it cannot.
TEST_F(Bancada, SerialAuto) {
  const struct {
    const char* nome;
    std::vector<std::string> portas;  // links in the device folder
    std::vector<std::string> argumentos;
    int codigo;
    std::string erro;  // a part of what it says on standard error
  } casos[] = {
      {"nenhuma porta", {}, {}, 2, "Nenhuma porta de impressora encontrada."},
      {"duas portas",
       {"ttyACM0", "zq4171"},
       {},
       64,
       "Há 2 portas de impressora (ttyACM0, zq4171): escolha uma com --serial PORTA."},
      {"a única porta",
       {"zq4170"},
       {},
       3,
       "zq4170: ZQ417 L 03.20.00 (04/10/2017): Impressora já possui versão atualizada"},
      {"--loop sem auto", {}, {"--serial", "ttyACM0", "--loop", "--yes"}, 64, "--serial auto"},
      {"--loop sem --yes", {}, {"--serial", "auto", "--loop"}, 64, "--yes"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    fs::remove_all(dev_);
    fs::create_directories(dev_);
    std::optional<EmuladorExterno> impressora;
    for (const std::string& p : c.portas) {
      if (p == "zq4170")
        impressora = Liga({"--firmware-version", "03.20.00", "--date", "04/10/2017 08:00:00"});
      else
        fs::create_symlink("/dev/null", dev_ / p);
    }
    std::vector<std::string> args{Programa("zq417"), "update"};
    if (c.argumentos.empty())
      args.insert(args.end(), {"--serial", "auto", "--yes"});
    else
      args.insert(args.end(), c.argumentos.begin(), c.argumentos.end());
    Processo zq(args);
    EXPECT_EQ(zq.Espera(60s), c.codigo) << zq.Erros();
    EXPECT_NE(zq.Erros().find(c.erro), std::string::npos) << zq.Erros();
    if (impressora) {
      EXPECT_EQ(impressora->Quadros(), SoIdentificacao);
    }
  }
}

}  // namespace
}  // namespace zq417
