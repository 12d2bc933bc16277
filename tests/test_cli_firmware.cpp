// The firmware kit from outside: `zq417 firmware` telling where each image comes from and its
// SHA-256, the stand-in generator's arguments, and a build refusing wrong images.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/Caminhos.h"
#include "protocol/Catalogo.h"
#include "tests/apoio/Ambiente.h"
#include "tests/apoio/EmuladorExterno.h"
#include "tests/apoio/KitsDeTeste.h"
#include "tests/apoio/Processo.h"
#include "tests/standin/ImagensSubstitutas.h"
#include "update/Imagens.h"

namespace zq417 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using teste::Processo;
using teste::Programa;

using teste::Execucao;

Execucao Roda(const std::vector<std::string>& argumentos, std::chrono::milliseconds limite = 30s) {
  return teste::Executa(argumentos, limite);
}

void Grava(const fs::path& arquivo, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(arquivo.parent_path());
  std::ofstream(arquivo, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> Le(const fs::path& arquivo) {
  std::ifstream f(arquivo, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// The digest as the system's own tool computes it.
std::string Sha256Sum(const fs::path& arquivo) {
  const auto r = Roda({"/usr/bin/sha256sum", arquivo.string()});
  EXPECT_EQ(r.codigo, 0) << r.erros;
  return r.saida.substr(0, 64);
}

// zq417 copied into a folder of the test's own, so that the folder beside it is the test's too;
// the environment leaves only the folders the test names.
class KitDeFirmware : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta_ = teste::PastaDoTeste("zq417-kit");
    fs::create_directories(pasta_ / "programa");
    fs::copy_file(Programa("zq417"), pasta_ / "programa" / "zq417");
    fs::copy_file(Programa("zq417-chave-teste"), pasta_ / "programa" / "zq417-chave-teste");
    const char* casa = std::getenv("HOME");
    casa_ = casa ? std::optional<std::string>(casa) : std::nullopt;
    teste::DefineAmbiente("HOME", pasta_ / "casa");
    teste::RemoveAmbiente("XDG_DATA_HOME");
    teste::DefineAmbiente("ZQ417_FIRMWARE_DIR", pasta_ / "ambiente");
  }
  void TearDown() override {
    teste::RemoveAmbiente("ZQ417_FIRMWARE_DIR");
    if (casa_) teste::DefineAmbiente("HOME", *casa_);
    fs::remove_all(pasta_);
  }
  Execucao Firmware(std::vector<std::string> extras = {}, const std::string& programa = "zq417") {
    extras.insert(extras.begin(), {(pasta_ / "programa" / programa).string(), "firmware"});
    return Roda(extras);
  }

  fs::path pasta_;
  std::optional<std::string> casa_;
};

// Each row says where its image came from and its SHA-256, the first folder holding a file
// deciding; a wrong file is named with its reason, a missing image with every folder searched.
TEST_F(KitDeFirmware, CadaModeloComOrigemESha256) {
  const auto& l = *ModeloPorCodigo(20001);
  const auto& h = *ModeloPorCodigo(20002);
  const auto& eth = *ModeloPorCodigo(20003);
  const fs::path ambiente = pasta_ / "ambiente", aoLado = pasta_ / "programa" / "firmware";
  Grava(ambiente / "20001.bin", teste::GeraImagemSubstituta(l));
  Grava(aoLado / "20001.bin", teste::GeraImagemSubstituta(l, 1));  // behind the first folder
  Grava(aoLado / "20002.bin", teste::GeraImagemSubstituta(h, 5));
  Grava(ambiente / "20003.bin", {'c', 'u', 'r', 't', 'a'});

  const auto r = Firmware({"--json"});
  EXPECT_EQ(r.codigo, 65) << r.erros;
  std::istringstream linhas(r.saida);
  std::vector<nlohmann::json> modelos;
  for (std::string linha; std::getline(linhas, linha);)
    modelos.push_back(nlohmann::json::parse(linha));
  ASSERT_EQ(modelos.size(), 3u) << r.saida;
  EXPECT_EQ(modelos[0], (nlohmann::json{{"schema", 2},
                                        {"code", 20001},
                                        {"model", "ZQ417 L"},
                                        {"version", "03.20.00"},
                                        {"date", "04/10/2017"},
                                        {"usable", true},
                                        {"source", "folder"},
                                        {"verified", false},
                                        {"folder", ambiente.string()},
                                        {"file", (ambiente / "20001.bin").string()},
                                        {"length", 229445},
                                        {"sum", "0xCDFC"},
                                        {"sha256", Sha256Sum(ambiente / "20001.bin")}}));
  EXPECT_EQ(modelos[1]["folder"], aoLado.string());
  EXPECT_EQ(modelos[1]["sum"], "0xCDF7");
  EXPECT_EQ(modelos[1]["sha256"], Sha256Sum(aoLado / "20002.bin"));
  EXPECT_EQ(modelos[2]["usable"], false);
  EXPECT_EQ(modelos[2]["source"], "folder");
  EXPECT_EQ(modelos[2]["error"], "arquivo de firmware " + (ambiente / "20003.bin").string() +
                                     " com 5 bytes; esperado 336104 bytes");
  EXPECT_FALSE(modelos[2].contains("sha256"));

  // The same in words; the missing image is looked for everywhere, and said to be nowhere.
  fs::remove(ambiente / "20003.bin");
  const auto palavras = Firmware();
  EXPECT_EQ(palavras.codigo, 65) << palavras.erros;
  EXPECT_NE(palavras.saida.find("ZQ417 L (20001): oferece 03.20.00 (04/10/2017)\n"
                                "  origem:  pasta " +
                                ambiente.string() +
                                " (não verificada)\n"
                                "  tamanho: 229445 bytes, soma 0xCDFC (conferidos com o catálogo)\n"
                                "  SHA-256: " +
                                Sha256Sum(ambiente / "20001.bin") + "\n"),
            std::string::npos)
      << palavras.saida;
  EXPECT_NE(
      palavras.saida.find("ZQ417 ETH (20003): oferece 03.20.00 (04/10/2017)\n"
                          "  sem imagem utilizável: arquivo de firmware 20003.bin não "
                          "encontrado; procurado em: " +
                          ambiente.string() + ", " + aoLado.string() + ", " +
                          (pasta_ / "casa/.local/share/zq417/firmware").string() + ", " +
                          PastaFirmwareDoPacote().string() + "; nenhuma embutida no programa\n"),
      std::string::npos)
      << palavras.saida;
  EXPECT_NE(palavras.saida.find("Modelos com imagem utilizável: 2 de 3.\n"), std::string::npos);

  Grava(aoLado / "20003.bin", teste::GeraImagemSubstituta(eth));
  const auto tudo = Firmware();
  EXPECT_EQ(tudo.codigo, 0) << tudo.saida;
  EXPECT_NE(tudo.saida.find("Modelos com imagem utilizável: 3 de 3.\n"), std::string::npos);
}

std::vector<nlohmann::json> Linhas(const std::string& saida) {
  std::istringstream linhas(saida);
  std::vector<nlohmann::json> objetos;
  for (std::string linha; std::getline(linhas, linha);)
    objetos.push_back(nlohmann::json::parse(linha));
  return objetos;
}

// A program built with a kit key (the tests' own, in zq417-chave-teste) takes a kit signed with it,
// the highest sequence deciding, and says so with the kit's folder, sequence and key; a kit signed
// with another key and a loose image of the right length and sum are refused and named, and the
// run ends with 65. The same folders in a development build (zq417 here): the kit refused for want
// of keys, the loose image taken but not verified. And the update sends the kit's image.
TEST_F(KitDeFirmware, KitAssinadoComAChaveDoPrograma) {
  const fs::path ambiente = pasta_ / "ambiente", release = pasta_ / "release";
  const std::string privada = Programa("chave-de-teste/privada.pem");
  const teste::ChaveDeTeste outra = teste::NovaChave(pasta_ / "chaves", "outra");
  std::vector<std::uint8_t> nova(2600);
  for (std::size_t i = 0; i < nova.size(); ++i) nova[i] = static_cast<std::uint8_t>(i * 3 + 1);
  Grava(release / "20001.bin", nova);
  Grava(release / "antiga" / "20001.bin", std::vector<std::uint8_t>(1500, 0x42));
  teste::FazKit(ambiente / "zq417-7", privada, 7, "03.30.00", "01/12/2026",
                {release / "20001.bin"});
  teste::FazKit(ambiente / "zq417-9-outra-chave", outra.privada, 9, "03.40.00", "01/01/2027",
                {release / "20001.bin"});
  teste::FazKit(ambiente / "zq417-2", privada, 2, "03.25.00", "01/06/2025",
                {release / "antiga" / "20001.bin"});
  Grava(ambiente / "20003.bin", teste::GeraImagemSubstituta(*ModeloPorCodigo(20003), 4));
  // The key's print, as openssl computes it from the key's DER form.
  Processo der({"/bin/sh", "-c",
                "openssl pkey -pubin -in '" + Programa("chave-de-teste/publica.pem") +
                    "' -outform DER | sha256sum"});
  ASSERT_EQ(der.Espera(), 0);
  const std::string chave = der.Saida().substr(0, 16);

  const auto r = Firmware({"--json"}, "zq417-chave-teste");
  EXPECT_EQ(r.codigo, 65) << r.erros;
  const auto objetos = Linhas(r.saida);
  ASSERT_EQ(objetos.size(), 5u) << r.saida;
  EXPECT_EQ(objetos[0], (nlohmann::json{{"schema", 2},
                                        {"code", 20001},
                                        {"model", "ZQ417 L"},
                                        {"version", "03.30.00"},
                                        {"date", "01/12/2026"},
                                        {"usable", true},
                                        {"source", "kit"},
                                        {"kit", (ambiente / "zq417-7").string()},
                                        {"sequence", 7},
                                        {"key", chave},
                                        {"folder", (ambiente / "zq417-7").string()},
                                        {"file", (ambiente / "zq417-7" / "20001.bin").string()},
                                        {"length", 2600},
                                        {"sum",
                                         [&] {
                                           char t[8];
                                           std::snprintf(t, sizeof t, "0x%04X", SomaBytes(nova));
                                           return std::string(t);
                                         }()},
                                        {"sha256", Sha256Sum(release / "20001.bin")}}));
  EXPECT_EQ(objetos[2]["usable"], false);
  EXPECT_EQ(objetos[2]["source"], nullptr);
  EXPECT_EQ(objetos[2]["version"], "03.20.00");
  EXPECT_EQ(objetos[2]["error"],
            "nenhum kit aceito traz o modelo 20003, e o programa não tem imagem embutida para ele");
  EXPECT_EQ(objetos[3], (nlohmann::json{{"schema", 2},
                                        {"kit", (ambiente / "zq417-9-outra-chave").string()},
                                        {"refused", true},
                                        {"error",
                                         "a assinatura (kit.json.sig) não confere com nenhuma "
                                         "chave do fabricante embutida no programa"}}));
  EXPECT_EQ(objetos[4]["file"], (ambiente / "20003.bin").string());
  EXPECT_EQ(objetos[4]["refused"], true);

  const auto palavras = Firmware({}, "zq417-chave-teste");
  EXPECT_EQ(palavras.codigo, 65);
  for (const std::string& linha :
       {"Chaves de kit: " + chave + "\n",
        "ZQ417 L (20001): oferece 03.30.00 (01/12/2026)\n  origem:  kit " +
            (ambiente / "zq417-7").string() + " (sequência 7, chave " + chave + ")\n",
        "Recusado: kit " + (ambiente / "zq417-9-outra-chave").string() +
            " recusado: a assinatura (kit.json.sig) não confere",
        "Recusado: imagem " + (ambiente / "20003.bin").string() +
            " recusada: fora de um kit assinado, só a imagem embutida no programa é aceita",
        std::string("Kits ou imagens recusados: 2.\n")})
    EXPECT_NE(palavras.saida.find(linha), std::string::npos) << linha << "\n" << palavras.saida;

  // A development build takes no kit, and says why; its loose image is only "não verificada".
  const auto desenvolvimento = Firmware();
  EXPECT_EQ(desenvolvimento.codigo, 65);
  for (const std::string& linha :
       {std::string("Chaves de kit: nenhuma; este programa não aceita kits de firmware.\n"),
        "Recusado: kit " + (ambiente / "zq417-7").string() +
            " recusado: este programa foi construído sem chaves de kit e não aceita nenhum kit\n",
        "ZQ417 ETH (20003): oferece 03.20.00 (04/10/2017)\n  origem:  pasta " + ambiente.string() +
            " (não verificada)\n"})
    EXPECT_NE(desenvolvimento.saida.find(linha), std::string::npos) << linha << "\n"
                                                                    << desenvolvimento.saida;

  // The update offers the kit's version and sends its image, the refusals said first.
  teste::EmuladorExterno impressora = teste::EmuladorExterno::Tcp(pasta_ / "impressora.json");
  const auto upd = Roda({(pasta_ / "programa" / "zq417-chave-teste").string(), "update", "--yes",
                         "--json", "--tcp", impressora.Enderecos()[0]},
                        120s);
  EXPECT_EQ(upd.codigo, 0) << upd.saida << upd.erros;
  EXPECT_EQ(nlohmann::json::parse(upd.saida)["result"], "updated") << upd.saida;
  EXPECT_NE(upd.erros.find("-> 03.30.00 (01/12/2026)"), std::string::npos) << upd.erros;
  EXPECT_NE(
      upd.erros.find("Aviso: kit " + (ambiente / "zq417-9-outra-chave").string() + " recusado"),
      std::string::npos)
      << upd.erros;
  const auto recebida = impressora.Recebida();
  ASSERT_EQ(recebida.size(), 3u * 1024);
  EXPECT_TRUE(std::equal(nova.begin(), nova.end(), recebida.begin()));
}

// What a firmware folder may hold that is no kit and no image, and names that are not UTF-8: every
// line of --json is still valid JSON (the name's odd bytes replaced), the words escape them, and
// whatever is refused (a kit, a FIFO in an image's place, a folder that cannot be read) is named
// with why, the run ending with 65. Nothing blocks on the FIFO.
TEST_F(KitDeFirmware, PastasENomesDeFora) {
  const fs::path ambiente = pasta_ / "ambiente";
  const fs::path copia = ambiente / "c\xf3pia";  // Latin-1, as an old copy tool leaves it
  Grava(copia / "kit.json", {'{', '}'});
  Grava(copia / "kit.json.sig", {0x30});
  ASSERT_TRUE(teste::CriaFifo(ambiente / "20001.bin"));
  Grava(ambiente / "20002.bin", teste::GeraImagemSubstituta(*ModeloPorCodigo(20002)));

  const auto json = Firmware({"--json"});
  EXPECT_EQ(json.codigo, 65) << json.erros;
  const auto objetos = Linhas(json.saida);
  ASSERT_EQ(objetos.size(), 4u) << json.saida;
  EXPECT_EQ(objetos[0]["usable"], false);
  EXPECT_EQ(objetos[0]["error"], "arquivo de firmware " + (ambiente / "20001.bin").string() +
                                     " não é um arquivo comum (é um dispositivo, um FIFO ou um "
                                     "soquete)");
  EXPECT_EQ(objetos[1]["usable"], true);
  EXPECT_EQ(objetos[3]["kit"], (ambiente / "c\uFFFDpia").string()) << objetos[3];
  EXPECT_EQ(objetos[3]["refused"], true);

  const auto palavras = Firmware();
  EXPECT_EQ(palavras.codigo, 65);
  EXPECT_NE(palavras.saida.find("Recusado: kit " + ambiente.string() +
                                "/c\\xF3pia recusado: este programa foi construído sem chaves"),
            std::string::npos)
      << palavras.saida;
  EXPECT_EQ(palavras.saida.find('\xf3'), std::string::npos) << "a raw byte reached the terminal";

  // A firmware folder whose name is longer than the system takes: refused, with the system's
  // reason; the others still count.
  fs::path longa = pasta_;
  while (longa.native().size() < 5000) longa /= std::string(200, 'l');
  teste::DefineAmbiente("ZQ417_FIRMWARE_DIR", longa);
  const auto longo = Firmware({"--json"});
  EXPECT_EQ(longo.codigo, 65) << longo.erros;
  const auto recusas = Linhas(longo.saida);
  ASSERT_EQ(recusas.size(), 4u) << longo.saida;
  EXPECT_EQ(recusas[3],
            (nlohmann::json{{"schema", 2},
                            {"folder", longa.string()},
                            {"refused", true},
                            {"error", "a pasta não pôde ser lida (File name too long)"}}));
}

// The generator's arguments: help and a wrong option write nothing; a seed makes other images with
// the same figures.
TEST(GeradorDeSubstitutas, Argumentos) {
  const fs::path pasta = teste::PastaDoTeste("zq417-standin");
  const std::string gerador = Programa("zq417-standin");
  const struct {
    std::vector<std::string> argumentos;
    int codigo;
    std::string mensagem;  // on standard output for help, on standard error otherwise
  } casos[] = {
      {{"--help"}, 0, "uso: zq417-standin [--seed N] PASTA"},
      {{"--ajuda", (pasta / "a").string()}, 2, "opção desconhecida: --ajuda"},
      {{}, 2, "falta a pasta"},
      {{"--seed", "x", (pasta / "a").string()}, 2, "--seed precisa de um número"},
      {{"--seed", "-1", (pasta / "a").string()}, 2, "--seed precisa de um número"},
      {{"--seed"}, 2, "--seed precisa de um número"},
  };
  for (const auto& c : casos) {
    std::vector<std::string> argumentos{gerador};
    argumentos.insert(argumentos.end(), c.argumentos.begin(), c.argumentos.end());
    const auto r = Roda(argumentos);
    SCOPED_TRACE(c.mensagem);
    EXPECT_EQ(r.codigo, c.codigo);
    EXPECT_NE((c.codigo == 0 ? r.saida : r.erros).find(c.mensagem), std::string::npos)
        << r.saida << r.erros;
    // Nothing written: no folder named after an option, in the working folder or elsewhere.
    EXPECT_FALSE(fs::exists(pasta / "a"));
    EXPECT_FALSE(fs::exists("--help"));
  }

  ASSERT_EQ(Roda({gerador, "--seed", "9", (pasta / "semeadas").string()}).codigo, 0);
  for (const auto& m : CatalogoFirmware) {
    const auto gravada = Le(pasta / "semeadas" / (std::to_string(m.Codigo) + ".bin"));
    EXPECT_EQ(gravada, teste::GeraImagemSubstituta(m, 9u)) << m.Codigo;
    EXPECT_NE(gravada, teste::GeraImagemSubstituta(m)) << m.Codigo;
  }
  fs::remove_all(pasta);
}

// A wrong image given to the build stops its configuration, with every wrong file named with its
// reason; a missing one is only reported.
TEST(ConstrucaoComFirmware, ImagemErradaParaAConfiguracao) {
  const fs::path pasta = teste::PastaDoTeste("zq417-construcao");
  const fs::path imagens = pasta / "imagens";
  Grava(imagens / "20001.bin", {'c', 'u', 'r', 't', 'a'});
  auto trocada = teste::GeraImagemSubstituta(*ModeloPorCodigo(20002));
  trocada[5000] ^= 0x01;
  Grava(imagens / "20002.bin", trocada);
  char soma[16];
  std::snprintf(soma, sizeof soma, "0x%04X", SomaBytes(trocada));
  const auto r = Roda({"/usr/bin/cmake", "-S", ZQ417_FONTE_DIR, "-B", (pasta / "build").string(),
                       "-DZQ417_TESTS=OFF", "-DZQ417_FIRMWARE=" + imagens.string()},
                      120s);
  EXPECT_NE(r.codigo, 0);
  for (const std::string& motivo : {"arquivo de firmware " + (imagens / "20001.bin").string() +
                                        " com 5 bytes; esperado 229445 bytes",
                                    "arquivo de firmware " + (imagens / "20002.bin").string() +
                                        " com soma " + soma + "; esperada 0xCDF7"})
    EXPECT_NE(r.erros.find(motivo), std::string::npos) << r.erros;
  EXPECT_NE(r.saida.find("ZQ417 ETH (20003) sem imagem embutida"), std::string::npos) << r.saida;
  fs::remove_all(pasta);
}

}  // namespace
}  // namespace zq417
