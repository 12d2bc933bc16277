// The Linux serial device map over a device folder of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "link/Descoberta.h"
#include "link/MapaSerialLinux.h"

namespace zq417 {
namespace {

namespace fs = std::filesystem;

// Gives each test a device folder of its own under the temporary directory, filled with plain
// files that stand in for device nodes, so no hardware is needed. A map built on that folder is
// either opened and read value by value, or passed to the listing that fills a port table. Folder
// entries come back under "/device/", and only names of the accepted shapes appear.
class MapaLinux : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
    pasta_ = fs::temp_directory_path() /
             ("zq417-dev-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(pasta_);
    fs::create_directories(pasta_);
  }
  void TearDown() override { fs::remove_all(pasta_); }

  void Cria(std::initializer_list<const char*> nomes) {
    // The temporary stream closes at the end of the statement, so each file exists before any
    // listing starts.
    for (const char* nome : nomes) std::ofstream(pasta_ / nome).put('\n');
  }
  TabelaPortas Lista() {
    MapaSerialLinux mapa(pasta_.string());
    TabelaPortas tabela;
    ListaPortasSeriais(mapa, tabela);
    return tabela;
  }

  fs::path pasta_;
};

TEST_F(MapaLinux, ListaOsPortosUsbEmOrdemEstavel) {
  // Six of the fourteen entries qualify. ttyACM2 must precede ttyACM10, so the number is compared
  // as a number, not as text.
  Cria({"ttyUSB0", "ttyACM10", "ttyS0", "ttyS1", "ttyACM2", "zq417-impressora", "ttyACM0", "tty",
        "ttyACM", "ttyACMx", "console", "ttyUSB1x"});
  fs::create_symlink("/nao/existe", pasta_ / "zq4170");  // a udev link, even a dangling one
  fs::create_directory(pasta_ / "ttyACM9-not");

  MapaSerialLinux mapa(pasta_.string());
  ASSERT_TRUE(mapa.Abre());
  ASSERT_EQ(mapa.QuantidadeValores(), 6u);
  std::vector<std::string> nomes, dados;
  for (std::uint32_t i = 0; i < 6; ++i) {
    const auto nome = mapa.NomeValor(i, TamNomeValor);
    // Stops the test before an empty optional is dereferenced below.
    ASSERT_TRUE(nome) << i;
    nomes.push_back(*nome);
    dados.push_back(mapa.DadosValor(*nome, TamDadosValor).value_or("?"));
  }
  mapa.Fecha();
  EXPECT_EQ(nomes, (std::vector<std::string>{"/device/ttyACM0", "/device/ttyACM2",
                                             "/device/ttyACM10", "/device/ttyUSB0",
                                             "/device/zq417-impressora", "/device/zq4170"}));
  EXPECT_EQ(dados, (std::vector<std::string>{"ttyACM0", "ttyACM2", "ttyACM10", "ttyUSB0",
                                             "zq417-impressora", "zq4170"}));
  EXPECT_FALSE(mapa.NomeValor(6, TamNomeValor));
}

TEST_F(MapaLinux, AceitaAcmEZq417MasNaoUsbSerial) {
  Cria({"ttyUSB0", "ttyACM1", "zq4173", "ttyS4"});
  const TabelaPortas tabela = Lista();
  TabelaPortas esperada;
  // Slot 1 stays empty: ttyUSB0 is listed second and refused, yet the ports after it keep their
  // positions.
  esperada[0] = {"/device/ttyACM1", "ttyACM1"};
  esperada[2] = {"/device/zq4173", "zq4173"};
  EXPECT_EQ(tabela, esperada);
  MapaSerialLinux mapa(pasta_.string());
  EXPECT_EQ(PortasOferecidas(tabela, mapa.InicioNomePorta()),
            (std::vector<std::string>{"ttyACM1", "zq4173"}));
  EXPECT_EQ(mapa.CaminhoPorta("zq4173"), (pasta_ / "zq4173").string());
}

TEST_F(MapaLinux, PastaQueNaoExisteNaoAbre) {
  MapaSerialLinux mapa((pasta_ / "nada").string());
  EXPECT_FALSE(mapa.Abre());
  TabelaPortas tabela;
  ListaPortasSeriais(mapa, tabela);
  EXPECT_EQ(tabela, TabelaPortas{});
}

TEST_F(MapaLinux, NomeLongoDemaisNaoCabe) {
  // Both names stay within Linux's 255-byte file name limit, so both files exist and only the
  // "/device/" prefix makes this one too long.
  const std::string longo = "zq417" + std::string(247, 'a');  // 8 + 252 characters: too long
  const std::string cabe = "zq417" + std::string(242, 'b');   // 8 + 247 = 255 characters
  Cria({longo.c_str(), cabe.c_str()});
  const TabelaPortas tabela = Lista();
  EXPECT_EQ(PortasOferecidas(tabela, ""), std::vector<std::string>{cabe});
}

TEST_F(MapaLinux, VariavelDeAmbienteEscolheAPasta) {
  const char* antes = std::getenv(VariavelPastaDispositivos);
  // Copied because setenv may invalidate the pointer from getenv; afterwards only its nullness is
  // used.
  const std::string guardado = antes ? antes : "";
  ::setenv(VariavelPastaDispositivos, pasta_.c_str(), 1);
  EXPECT_EQ(PastaDispositivos(), pasta_.string());
  ::setenv(VariavelPastaDispositivos, "", 1);
  // An empty variable counts as unset.
  EXPECT_EQ(PastaDispositivos(), "/dev");
  ::unsetenv(VariavelPastaDispositivos);
  EXPECT_EQ(PastaDispositivos(), "/dev");
  if (antes) ::setenv(VariavelPastaDispositivos, guardado.c_str(), 1);
}

}  // namespace
}  // namespace zq417
