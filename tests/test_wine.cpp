// The Windows programs under Wine, driven from Linux, on their serial ports: zq417.exe lists the
// printer's ports from the registry's serial device map, and identifies and updates an emulated
// printer on COM5 (a pseudo-terminal of the Linux emulator) from a folder named with accents. A
// Windows program cannot manage a Linux process under Wine, so the emulator, the COM link and the
// registry values are made from here. The network and the console: test_wine_rede.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tests/apoio/EmuladorExterno.h"
#include "tests/apoio/Wine.h"

namespace zq417 {
namespace {

using namespace std::chrono_literals;
using teste::EmuladorExterno;
using teste::NoWine;
using teste::ProgramaWindows;
using teste::Resultado;
using teste::RodaWine;

// Which values of the map are the printer's ports, as zq417.exe ports lists them.
TEST_F(NoWine, PortasDoMapaSerial) {
  std::vector<std::pair<std::string, std::string>> muitos;
  for (int i = 0; i < 17; ++i) {
    char nome[32];
    std::snprintf(nome, sizeof nome, "\\Device\\Serial%02d", i);
    muitos.emplace_back(nome, "COM" + std::to_string(20 + i));
  }
  auto dezesseis = std::vector(muitos.begin(), muitos.begin() + 15);
  muitos.emplace_back("\\Device\\thcdcacm0", "COM5");     // index 17: never examined
  dezesseis.emplace_back("\\Device\\thcdcacm0", "COM5");  // index 15: the last one examined
  const struct {
    const char* nome;
    std::vector<std::pair<std::string, std::string>> valores;
    std::string saida;
  } casos[] = {
      {"porta comum e a da impressora",
       {{"\\Device\\Serial0", "COM1"}, {"\\Device\\thcdcacm0", "COM5"}},
       "COM5\t\\\\.\\COM5\n"},
      {"os dois drivers",
       {{"\\Device\\thcdcacm1", "COM12"}, {"\\Device\\zq4171", "COM7"}},
       "COM12\t\\\\.\\COM12\nCOM7\t\\\\.\\COM7\n"},
      {"outro driver", {{"\\Device\\USBSER000", "COM3"}}, ""},
      {"driver mais adiante no nome", {{"\\Device\\Xthcdcacm0", "COM4"}}, ""},
      {"maiúsculas", {{"\\Device\\THCDCACM0", "COM4"}}, ""},
      {"nome mais curto que o prefixo", {{"\\Dev", "COM4"}}, ""},
      {"dados que não são COM", {{"\\Device\\thcdcacm0", "ttyS0"}}, ""},
      {"dezoito valores", muitos, ""},
      {"dezesseis valores", dezesseis, "COM5\t\\\\.\\COM5\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Mapa(c.valores);
    const Resultado r = RodaWine({ProgramaWindows("zq417.exe"), "ports"});
    EXPECT_EQ(r.codigo, 0) << r.erros;
    EXPECT_EQ(r.saida, c.saida);
    if (c.saida.empty()) {
      EXPECT_NE(r.erros.find("Nenhuma porta de impressora encontrada."), std::string::npos);
    }
  }
}

// A printer on Windows' own USB serial driver is not offered, but ports --all lists it with its
// device name, beside every other port of the map.
TEST_F(NoWine, TodasAsPortasDoMapaSerial) {
  Mapa({{"\\Device\\Serial0", "COM1"}, {"\\Device\\thcdcacm0", "COM5"}});
  ASSERT_EQ(RodaWine({"reg", "add", teste::MapaSerial, "/v", "\\Device\\USBSER000", "/t", "REG_SZ",
                      "/d", "COM9", "/f"})
                .codigo,
            0);
  const Resultado todas = RodaWine({ProgramaWindows("zq417.exe"), "ports", "--all"});
  EXPECT_EQ(todas.codigo, 0) << todas.erros;
  EXPECT_EQ(todas.saida,
            "COM1\t\\Device\\Serial0\tnão oferecida\n"
            "COM5\t\\Device\\thcdcacm0\toferecida\n"
            "COM9\t\\Device\\USBSER000\tnão oferecida\n");
  EXPECT_EQ(todas.erros, "Numa porta não oferecida, use: zq417 identify --serial PORTA\n");
  const Resultado oferecidas = RodaWine({ProgramaWindows("zq417.exe"), "ports"});
  EXPECT_EQ(oferecidas.saida, "COM5\t\\\\.\\COM5\n");
}

TEST_F(NoWine, IdentificaEAtualizaPelaCom5) {
  EmuladorExterno impressora = EmuladorExterno::Pty(pasta_ / "porta");
  LigaCom5();
  Mapa({{"\\Device\\thcdcacm5", "COM5"}});
  const std::string zq417 = InstalaComAcentos();

  const Resultado id = RodaWine({zq417, "identify", "--serial", "COM5"});
  EXPECT_EQ(id.codigo, 0) << id.erros;
  EXPECT_EQ(id.saida,
            "Modelo Detectado: ZQ417 L\nVersão Detectada: 03.10.00 (01/02/2016)\n"
            "Nova versão: 03.20.00 (04/10/2017)\n");

  const Resultado upd = RodaWine({zq417, "update", "--yes", "--json", "--serial", "COM5"});
  ASSERT_EQ(upd.codigo, 0) << upd.saida << upd.erros;
  const auto j = nlohmann::json::parse(upd.saida);
  EXPECT_EQ(j["result"], "updated");
  EXPECT_EQ(j["target"], "COM5");
  EXPECT_TRUE(ImagemCerta(impressora.Recebida()));
}
// The USB cable pulled in the middle of the blocks: the port goes on answering every read with
// nothing, and the run still ends, with its message, within its bound.
TEST_F(NoWine, PortaQueSomeNoMeio) {
  EmuladorExterno impressora = EmuladorExterno::Pty(pasta_ / "porta", {"--on", "block.20.1=drop"});
  LigaCom5();
  const std::string zq417 = InstalaComAcentos();
  const Resultado upd = RodaWine({zq417, "update", "--yes", "--json", "--serial", "COM5"}, 60s);
  EXPECT_EQ(upd.codigo, 4) << upd.saida << upd.erros;
  const auto j = nlohmann::json::parse(upd.saida);
  EXPECT_EQ(j["result"], "failed_in_update_mode");
  EXPECT_EQ(j["message"], "Impressora não responde!");
  EXPECT_TRUE(impressora.Recebida().empty());
}

}  // namespace
}  // namespace zq417
