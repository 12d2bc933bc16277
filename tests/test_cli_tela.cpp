// What a person reads on a terminal of 80 columns and 24 lines (tmux, with a server of the test's
// own): a small fleet with faulty printers updated from start to end. One line per printer while
// it runs, a printer that falls silent told before its failure, no line wider than the terminal,
// and a recap that names every printer needing attention with what to do, and one command that,
// run as printed, reaches only those.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "tests/apoio/EmuladorExterno.h"
#include "tests/apoio/Processo.h"
#include "tests/standin/ImagensSubstitutas.h"

namespace zq417 {
namespace {

using namespace std::chrono_literals;
using teste::EmuladorExterno;
using teste::EnderecoSemNinguem;
using teste::Processo;
using teste::Programa;

constexpr std::size_t Colunas = 80;

// Characters, not bytes: the lines are UTF-8.
std::size_t CaracteresNaLinha(const std::string& linha) {
  std::size_t n = 0;
  for (const char c : linha) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::vector<std::string> LinhasDe(const std::string& texto) {
  std::vector<std::string> linhas;
  std::istringstream entrada(texto);
  for (std::string linha; std::getline(entrada, linha);) linhas.push_back(linha);
  return linhas;
}

class Tela : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta_ = std::filesystem::temp_directory_path() / ("zq417-tela-" + std::to_string(::getpid()));
    std::filesystem::create_directories(pasta_);
    teste::GravaImagensSubstitutas(pasta_ / "firmware");
    ::setenv("ZQ417_FIRMWARE_DIR", (pasta_ / "firmware").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (pasta_ / "estado").c_str(), 1);
    soquete_ = "zq417-tela-" + std::to_string(::getpid());
  }
  void TearDown() override {
    Tmux({"kill-server"});
    ::unsetenv("ZQ417_FIRMWARE_DIR");
    ::setenv("XDG_STATE_HOME", ZQ417_ESTADO_TESTES, 1);
    std::filesystem::remove_all(pasta_);
  }

  // A tmux command on the test's own server; what it printed.
  std::string Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/tmux", "-L", soquete_});
    Processo p(args);
    p.Espera(20s);
    return p.Saida();
  }
  // Every line the terminal showed, its scrollback included, each as the program wrote it (lines
  // the terminal had to wrap are joined back, so a line too wide shows as such).
  std::string Tudo() { return Tmux({"capture-pane", "-p", "-J", "-S", "-", "-t", "t"}); }
  // Waits until the terminal shows `texto`.
  bool EsperaVer(const std::string& texto, std::chrono::seconds limite) {
    const auto prazo = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < prazo) {
      if (Tudo().find(texto) != std::string::npos) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }

  std::filesystem::path pasta_;
  std::string soquete_;
};

TEST_F(Tela, FrotaPequenaComFalhasNumTerminalDe80Colunas) {
  // Printer 1 falls silent at block 30, printer 2 refuses the end; 0 and 3 are healthy; nothing
  // listens at the fifth address.
  auto frota = EmuladorExterno::Tcp(pasta_ / "frota.json",
                                    {"--on", "1:block.30=silence", "--on", "2:end=hex:1504"}, 4);
  const auto enderecos = frota.Enderecos();
  const std::string ninguem = EnderecoSemNinguem();
  std::string comando = "env ZQ417_FIRMWARE_DIR=" + (pasta_ / "firmware").string() +
                        " XDG_STATE_HOME=" + (pasta_ / "estado").string() + " " +
                        Programa("zq417") + " update";
  for (const auto& e : enderecos) comando += " --tcp " + e;
  comando += " --tcp " + ninguem + "; echo FIM=$?; sleep 600";
  Tmux({"new-session", "-d", "-s", "t", "-x", std::to_string(Colunas), "-y", "24", comando});
  ASSERT_TRUE(EsperaVer("Confirma atualização de 4 impressoras? [s/N]", 60s)) << Tudo();
  Tmux({"send-keys", "-t", "t", "s", "Enter"});
  ASSERT_TRUE(EsperaVer("FIM=", 180s)) << Tudo();
  const std::string tela = Tudo();
  const std::vector<std::string> linhas = LinhasDe(tela);

  // Nothing wider than the terminal.
  for (const std::string& linha : linhas) EXPECT_LE(CaracteresNaLinha(linha), Colunas) << linha;
  EXPECT_NE(tela.find("FIM=4"), std::string::npos) << tela;

  // A line for each printer under way, and the silent one told before its failure is.
  for (const auto& e : enderecos)
    EXPECT_TRUE(std::any_of(linhas.begin(), linhas.end(),
                            [&](const std::string& l) { return l.rfind(e + " ", 0) == 0; }))
        << e << "\n"
        << tela;
  const auto silencio = tela.find(enderecos[1] + ": sem avanço no bloco 30");
  const auto falha = tela.find(enderecos[1] + ": ZQ417 L 03.10.00 (01/02/2016): FALHOU");
  ASSERT_NE(silencio, std::string::npos) << tela;
  ASSERT_NE(falha, std::string::npos) << tela;
  EXPECT_LT(silencio, falha);

  // The recap: every printer that needs attention, with what to do next.
  const auto recap = tela.find("Precisam de atenção (3):");
  ASSERT_NE(recap, std::string::npos) << tela;
  const std::string fim = tela.substr(recap);
  for (const std::string& alvo : {enderecos[1], enderecos[2], ninguem})
    EXPECT_NE(fim.find("- " + alvo + ": "), std::string::npos) << alvo << "\n" << fim;
  for (const std::string& alvo : {enderecos[0], enderecos[3]})
    EXPECT_EQ(fim.find(alvo), std::string::npos) << alvo << " needs nothing\n" << fim;
  EXPECT_NE(fim.find("O que fazer: A impressora ficou em modo de atualização"), std::string::npos);
  EXPECT_NE(fim.find("O que fazer: Confira se a impressora está ligada"), std::string::npos);

  // The command to try again, whole however many lines it took, run as printed (answered "sim")
  // reaches the three printers and no other.
  const auto chamada = fim.find("Para tentar de novo só essas 3:");
  ASSERT_NE(chamada, std::string::npos) << fim;
  std::string repete;
  for (const std::string& linha : LinhasDe(fim.substr(chamada))) {
    if (linha.rfind("Para tentar", 0) == 0) continue;
    if (linha.rfind("FIM=", 0) == 0 || linha.empty()) break;
    repete += linha;
    if (!repete.empty() && repete.back() == '\\')
      repete.pop_back();
    else
      break;
  }
  std::vector<std::string> args;
  std::istringstream palavras(repete);
  for (std::string p; palavras >> p;) args.push_back(p);
  ASSERT_GE(args.size(), 2u) << repete;
  ASSERT_EQ(args[0], "zq417");
  args[0] = Programa("zq417");
  args.insert(args.end(), {"--yes", "--json"});
  Processo outra(args);
  outra.Espera(180s);
  std::set<std::string> alcancadas;
  for (const std::string& linha : LinhasDe(outra.Saida()))
    alcancadas.insert(nlohmann::json::parse(linha)["target"].get<std::string>());
  EXPECT_EQ(alcancadas, (std::set<std::string>{enderecos[1], enderecos[2], ninguem}))
      << outra.Saida() << outra.Erros();
  for (const int saudavel : {0, 3}) {
    const auto depois = frota.QuadrosAteAgora(saudavel);
    EXPECT_EQ(std::count(depois.begin(), depois.end(), "model_query"), 2)
        << "printer " << saudavel << " was identified once, in the first run only";
  }
}

}  // namespace
}  // namespace zq417
