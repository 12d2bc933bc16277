// Serial port discovery over a scripted device map: which values become ports, where in the table
// they land, and which the selector offers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "link/Descoberta.h"
#include "tests/apoio/MapaFalso.h"

namespace zq417 {
namespace {

using teste::MapaFalso;
using teste::Valor;

// Starts from a default-constructed table, so an entry that ListaPortasSeriais did not write still
// compares equal to ItemTabelaPortas{}. The map is passed by non-const reference and stays with
// the caller, who can then inspect the closings and index reads it recorded.
TabelaPortas Lista(MapaFalso& mapa) {
  TabelaPortas tabela;
  ListaPortasSeriais(mapa, tabela);
  return tabela;
}

// Each case: a map of one value at index 0, and whether it becomes entry 0.
TEST(Descoberta, QualValorEUmaPortaDaImpressora) {
  // The text after the first eight characters must begin with a driver name. "\Device\" is exactly
  // eight characters, so "\Device\thcdcacm0" leaves "thcdcacm0" and is accepted, while "zq4171"
  // has six characters and does not even fill the prefix.
  const struct {
    const char* nome;
    std::string dados;
    bool aceito;
  } casos[] = {
      {"\\Device\\thcdcacm0", "COM5", true},
      {"\\Device\\thcdcacm1", "COM12", true},
      {"\\Device\\zq4171", "COM7", true},
      {"\\Device\\zq417", "COM7", true},
      {"12345678thcdcacm", "COM3", true},  // any eight characters are the prefix
      {"\\Device\\Serial0", "COM1", false},
      {"\\Device\\USBSER000", "COM4", false},
      {"\\Device\\Xthcdcacm0", "COM5", false},  // the driver's name must begin the device name
      {"\\Device\\THCDCACM0", "COM5", false},   // case-sensitive
      {"\\Device\\ZQ4171", "COM5", false},
      {"\\Device\\thcdcac", "COM5", false},  // cut short
      {"\\Device\\zq41", "COM5", false},
      {"\\Device\\", "COM5", false},
      {"thcdcacm", "COM5", false},  // shorter than a prefix and a name: nothing is left
      {"zq4171", "COM5", false},
      {"", "COM5", false},
  };
  for (const auto& c : casos) {
    MapaFalso mapa;
    mapa.valores = {{c.nome, c.dados}};
    const TabelaPortas tabela = Lista(mapa);
    // A refused value must leave neither its name nor its data in the entry, hence the comparison
    // with an empty item.
    const ItemTabelaPortas esperada =
        c.aceito ? ItemTabelaPortas{c.nome, c.dados} : ItemTabelaPortas{};
    EXPECT_EQ(tabela[0], esperada) << c.nome;
    // The map is closed exactly once whether the value was accepted or refused.
    EXPECT_EQ(mapa.fechamentos, 1) << c.nome;
  }
}

// An entry's position is the value's index in the map: refused and unreadable values leave holes
// instead of moving later ports up.
TEST(Descoberta, EntradasFicamNoIndiceDoValor) {
  MapaFalso mapa;
  mapa.valores = {{"\\Device\\Serial0", "COM1"},
                  {"\\Device\\thcdcacm0", "COM5"},
                  {std::nullopt, "COM6"},                 // cannot be enumerated
                  {"\\Device\\thcdcacm2", std::nullopt},  // its data cannot be read
                  {"\\Device\\zq4171", "COM7"}};
  const TabelaPortas tabela = Lista(mapa);
  // Comparing whole tables also proves the holes are untouched. Value 3 has an accepted name but
  // unreadable data, and its name must not stay behind in entry 3.
  TabelaPortas esperada;
  esperada[1] = {"\\Device\\thcdcacm0", "COM5"};
  esperada[4] = {"\\Device\\zq4171", "COM7"};
  EXPECT_EQ(tabela, esperada);
  EXPECT_EQ(PortasOferecidas(tabela, "COM"), (std::vector<std::string>{"COM5", "COM7"}));
}

TEST(Descoberta, SoOsDezesseisPrimeirosValoresSaoExaminados) {
  MapaFalso mapa;
  // Fills the map with names that are refused, so the two overwritten below are the only
  // candidates: index 15 is the last one examined, index 17 lies past the limit.
  for (int i = 0; i < 20; ++i)
    mapa.valores.push_back({"\\Device\\Serial" + std::to_string(i), "COM1"});
  mapa.valores[15] = {"\\Device\\thcdcacm15", "COM15"};
  mapa.valores[17] = {"\\Device\\thcdcacm0", "COM5"};
  const TabelaPortas tabela = Lista(mapa);
  EXPECT_EQ(PortasOferecidas(tabela, "COM"), std::vector<std::string>{"COM15"});
  // Sixteen reads ending at index 15 show that the scan stops there, rather than reading further
  // values and discarding them.
  EXPECT_EQ(mapa.indicesLidos.size(), 16u);
  EXPECT_EQ(mapa.indicesLidos.back(), 15u);
}

// The prefix has 16 characters, so nome255 carries 239 zeros after it and nome256 carries 240.
// Names and data have different limits: a name may have 255 characters, while data may take 256
// bytes and need not end in a zero, as the 256 'C' show.
TEST(Descoberta, LimitesDeNomeEDados) {
  const std::string prefixo = "\\Device\\thcdcacm";
  const std::string nome255 = prefixo + std::string(255 - prefixo.size(), '0');
  const std::string nome256 = prefixo + std::string(256 - prefixo.size(), '0');
  const struct {
    std::string nome;
    std::string dados;
    // An empty string differs from nullopt: with empty data the entry still receives the device
    // name, with an empty port name beside it.
    std::optional<std::string> porta;  // what entry 0 holds as its port name; nullopt: untouched
  } casos[] = {
      {nome255, "COM5", "COM5"},  // 255 characters and the zero fill the buffer
      {nome256, "COM5", std::nullopt},
      {"\\Device\\thcdcacm0", "COM5" + std::string(252, '\0'), "COM5"},  // 256 bytes
      {"\\Device\\thcdcacm0", "COM5" + std::string(253, '\0'), std::nullopt},
      {"\\Device\\thcdcacm0", std::string(256, 'C'), std::string(256, 'C')},
      {"\\Device\\thcdcacm0", std::string("COM9\0COM1", 9), "COM9"},  // up to the first zero
      {"\\Device\\thcdcacm0", "", ""},
  };
  for (const auto& c : casos) {
    MapaFalso mapa;
    mapa.valores = {{c.nome, c.dados}};
    const TabelaPortas tabela = Lista(mapa);
    if (c.porta) {
      EXPECT_EQ(tabela[0], (ItemTabelaPortas{c.nome, *c.porta}))
          << c.nome.size() << " " << c.dados.size();
    } else {
      EXPECT_EQ(tabela[0], ItemTabelaPortas{}) << c.nome.size() << " " << c.dados.size();
    }
  }
}

// The table starts with an entry at index 3, so a listing that cleared it before finding out that
// the map fails would be caught. The map's one value would be accepted at index 0, so reading it
// would show too.
TEST(Descoberta, MapaQueNaoAbreOuNaoContaDeixaATabela) {
  TabelaPortas antes;
  antes[3] = {"\\Device\\thcdcacm3", "COM3"};  // what an earlier call left
  {
    MapaFalso mapa;
    mapa.abre = false;
    mapa.valores = {{"\\Device\\thcdcacm0", "COM5"}};
    TabelaPortas tabela = antes;
    ListaPortasSeriais(mapa, tabela);
    EXPECT_EQ(tabela, antes);
    EXPECT_TRUE(mapa.indicesLidos.empty());
    EXPECT_EQ(mapa.fechamentos, 0) << "a map that did not open is not closed";
  }
  {
    MapaFalso mapa;
    mapa.contaFalha = true;
    mapa.valores = {{"\\Device\\thcdcacm0", "COM5"}};
    TabelaPortas tabela = antes;
    ListaPortasSeriais(mapa, tabela);
    EXPECT_EQ(tabela, antes);
    EXPECT_TRUE(mapa.indicesLidos.empty());
    // Here the map did open, so it must be closed even though counting failed and no value was
    // read.
    EXPECT_EQ(mapa.fechamentos, 1);
  }
}

TEST(Descoberta, OsDriversAceitosVemDoMapa) {
  MapaFalso mapa;
  // Adds to the names the fake map already holds: zq4170 and thcdcacm0 are still accepted below,
  // and ttyUSB0 is still refused.
  mapa.drivers.push_back("ttyACM");
  mapa.valores = {{"/device/ttyACM0", "ttyACM0"},
                  {"/device/ttyUSB0", "ttyUSB0"},
                  {"/device/zq4170", "zq4170"},
                  {"/device/thcdcacm0", "thcdcacm0"}};
  const TabelaPortas tabela = Lista(mapa);
  EXPECT_EQ(PortasOferecidas(tabela, ""),
            (std::vector<std::string>{"ttyACM0", "zq4170", "thcdcacm0"}));
}

// The start is compared case-sensitively and at the beginning of the port name: "com5", "CO" and
// "XCOM1" all fail "COM". The result follows table order, not port number, so COM12 comes before
// COM3.
TEST(Descoberta, OSeletorOfereceSoOsNomesComOInicioPedido) {
  TabelaPortas tabela;
  tabela[0] = {"\\Device\\thcdcacm0", "com5"};  // lower case
  tabela[2] = {"\\Device\\thcdcacm2", "CO"};
  tabela[5] = {"\\Device\\zq4175", "COM12"};
  tabela[7] = {"\\Device\\zq4177", "XCOM1"};
  tabela[15] = {"\\Device\\zq41715", "COM3"};
  EXPECT_EQ(PortasOferecidas(tabela, "COM"), (std::vector<std::string>{"COM12", "COM3"}));
  EXPECT_EQ(PortasOferecidas(tabela, ""),
            (std::vector<std::string>{"com5", "CO", "COM12", "XCOM1", "COM3"}));
  // Every name begins with "", so unfilled entries have to be left out for being empty, not by the
  // comparison of the start.
  EXPECT_TRUE(PortasOferecidas(TabelaPortas{}, "").empty());
}

// Every readable value of the map is listed, and marked offered exactly when the selector offers
// it: the listing can never disagree with the window.
TEST(Descoberta, TodasAsPortasMarcamAsOferecidas) {
  std::vector<Valor> vinte;
  std::vector<PortaDoMapa> vinteListadas;
  for (int i = 0; i < 20; ++i) {
    // Gives COM20 to COM39, which cannot be confused with the COM15 and COM5 placed below.
    const std::string porta = "COM" + std::to_string(i + 20);
    vinte.push_back({"\\Device\\Serial" + std::to_string(i), porta});
    vinteListadas.push_back({*vinte.back().nome, porta, false});
  }
  vinte[15] = {"\\Device\\thcdcacm15", "COM15"};
  vinteListadas[15] = {"\\Device\\thcdcacm15", "COM15", true};
  vinte[17] = {"\\Device\\thcdcacm0", "COM5"};  // beyond what the selector examines
  vinteListadas[17] = {"\\Device\\thcdcacm0", "COM5", false};
  // Unlike the table, this listing closes up its gaps: in the second case three of four values are
  // unreadable, the last for its 257 bytes of data, and the remaining one comes first.
  const struct {
    const char* nome;
    std::vector<Valor> valores;
    std::vector<PortaDoMapa> portas;
    bool abre = true;
  } casos[] = {
      {"driver genérico",
       {{"\\Device\\Serial0", "COM1"},
        {"\\Device\\thcdcacm0", "COM5"},
        {"\\Device\\USBSER000", "COM9"}},
       {{"\\Device\\Serial0", "COM1", false},
        {"\\Device\\thcdcacm0", "COM5", true},
        {"\\Device\\USBSER000", "COM9", false}}},
      {"ilegíveis de fora, dados cortados no zero",
       {{std::nullopt, "COM6"},
        {"\\Device\\thcdcacm2", std::nullopt},
        {"\\Device\\zq4171", std::string("COM7\0x", 6)},
        {"\\Device\\USBSER001", std::string(257, 'C')}},
       {{"\\Device\\zq4171", "COM7", true}}},
      {"aceitos mas sem COM",
       {{"\\Device\\thcdcacm0", "ttyS0"}, {"\\Device\\thcdcacm1", ""}},
       {{"\\Device\\thcdcacm0", "ttyS0", false}, {"\\Device\\thcdcacm1", "", false}}},
      {"vinte valores", vinte, vinteListadas},
      {"mapa que não abre", {{"\\Device\\thcdcacm0", "COM5"}}, {}, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    MapaFalso mapa;
    mapa.valores = c.valores;
    mapa.abre = c.abre;
    const std::vector<PortaDoMapa> portas = PortasDoMapa(mapa);
    EXPECT_EQ(portas, c.portas);
    // Must be checked before Lista runs on the same map below, since that call opens and closes it
    // again.
    EXPECT_EQ(mapa.fechamentos, c.abre ? 1 : 0);
    std::vector<std::string> marcadas;
    for (const PortaDoMapa& p : portas)
      if (p.oferecida) marcadas.push_back(p.nomePorta);
    // Ties the two routes together: the marked ports must equal, in the same order, what the
    // selector offers from a table built from the same map.
    EXPECT_EQ(marcadas, PortasOferecidas(Lista(mapa), "COM"));
  }
}

}  // namespace
}  // namespace zq417
