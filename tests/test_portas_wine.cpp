// The Windows window under Wine follows the registry's serial device map: started with no COM
// port, it identifies the emulated printer once its value appears (COM5, linked to the emulator's
// pseudo-terminal), lets it go when the value is deleted, and identifies it again when the value
// comes back. What the window did is read in the emulator's log: what the printer was asked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "tests/apoio/EmuladorExterno.h"
#include "tests/apoio/Wine.h"

namespace zq417 {
namespace {

using namespace std::chrono_literals;
using teste::EmuladorExterno;
using teste::Processo;
using teste::ProgramaWindows;
using teste::RodaWine;
using teste::Wine;

const std::vector<std::string> Identificacao{"model_query", "model_query", "version_query"};

class PortasNoWine : public teste::NoWine {
 protected:
  void SetUp() override {
    NoWine::SetUp();
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the window needs an X display";
  }

  // The printer's value in the serial device map, as its driver writes it; or deleted.
  static void ValorCom5(bool existe) {
    const std::vector<std::string> args =
        existe ? std::vector<std::string>{"reg",
                                          "add",
                                          teste::MapaSerial,
                                          "/v",
                                          "\\Device\\thcdcacm5",
                                          "/t",
                                          "REG_SZ",
                                          "/d",
                                          "COM5",
                                          "/f"}
               : std::vector<std::string>{
                     "reg", "delete", teste::MapaSerial, "/v", "\\Device\\thcdcacm5", "/f"};
    ASSERT_EQ(RodaWine(args).codigo, 0);
  }

  // Waits until the printer has been asked `n` things in all; what it was asked by then.
  static std::vector<std::string> Espera(const EmuladorExterno& impressora, std::size_t n) {
    const auto prazo = std::chrono::steady_clock::now() + 60s;  // a hang guard
    std::vector<std::string> tipos;
    while ((tipos = impressora.QuadrosAteAgora()).size() < n &&
           std::chrono::steady_clock::now() < prazo)
      std::this_thread::sleep_for(100ms);
    return tipos;
  }
};

TEST_F(PortasNoWine, JanelaSegueOMapaSerial) {
  EmuladorExterno impressora = EmuladorExterno::Pty(pasta_ / "porta");
  LigaCom5();
  Mapa({});  // no COM port at all
  Processo janela({Wine, ProgramaWindows("zq417-updater.exe")});
  // The window is on the screen: its watch was armed before it was shown.
  Processo busca({"/usr/bin/xdotool", "search", "--sync", "--name", "^ATUALIZADOR IMPRESSORAS"});
  ASSERT_EQ(busca.Espera(60s), 0) << janela.Erros();
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(impressora.QuadrosAteAgora().empty()) << "nothing asked before the port exists";

  ValorCom5(true);
  EXPECT_EQ(Espera(impressora, 3), Identificacao);

  // Unplugged: the value goes. Nothing is asked of the printer; the window closes the port.
  ValorCom5(false);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(impressora.QuadrosAteAgora(), Identificacao);

  // Plugged in again: the same COM5, a printer identified anew. Had the window missed the
  // deletion, COM5 would still be the port in use, and nothing would be asked.
  ValorCom5(true);
  std::vector<std::string> duas = Identificacao;
  duas.insert(duas.end(), Identificacao.begin(), Identificacao.end());
  EXPECT_EQ(Espera(impressora, 6), duas);
  EXPECT_FALSE(janela.Terminou()) << janela.Erros();
}

}  // namespace
}  // namespace zq417
