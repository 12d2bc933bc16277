// Firmware images found in their folders, checked against the catalogue and refused with reasons.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "common/Caminhos.h"
#include "protocol/Catalogo.h"
#include "tests/apoio/Ambiente.h"
#include "tests/apoio/PortaFalsa.h"
#include "tests/standin/ImagensSubstitutas.h"
#include "update/Imagens.h"

namespace zq417 {
namespace {

using teste::Bytes;

class CargaDeImagem : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta = teste::PastaDoTeste("zq417-img");
    teste::GravaImagensSubstitutas(pasta);
  }
  void TearDown() override { std::filesystem::remove_all(pasta); }

  void Grava(const Bytes& dados) {
    std::ofstream(pasta / "20001.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(dados.data()),
               static_cast<std::streamsize>(dados.size()));
  }

  std::filesystem::path pasta;
  const ModeloImpressora& modelo = *ModeloPorCodigo(20001);
};

TEST_F(CargaDeImagem, ImagemCertaCarrega) {
  for (const auto& m : CatalogoFirmware) {
    const auto carga = CarregaImagem(m, pasta);
    ASSERT_TRUE(carga.imagem) << carga.motivo;
    EXPECT_EQ(carga.imagem->Dados, teste::GeraImagemSubstituta(m));
  }
}

TEST_F(CargaDeImagem, ImagemInutilizavelDizOArquivoEOMotivo) {
  Bytes certa = teste::GeraImagemSubstituta(modelo);
  Bytes curta(certa.begin(), certa.end() - 1);
  Bytes longa = certa;
  longa.push_back(0);  // same sum, one byte too long
  Bytes trocada = certa;
  trocada[5000] ^= 0x01;  // same length, other sum
  const struct {
    const char* nome;
    std::optional<Bytes> conteudo;  // nullopt: no file
    const char* motivo;
  } casos[] = {
      {"ausente", std::nullopt, "não encontrado"},
      {"curta", curta, "229444 bytes; esperado 229445"},
      {"longa", longa, "229446 bytes; esperado 229445"},
      {"vazia", Bytes{}, "0 bytes"},
      {"soma", trocada, "esperada 0xCDFC"},
  };
  for (const auto& c : casos) {
    std::filesystem::remove(pasta / "20001.bin");
    if (c.conteudo) Grava(*c.conteudo);
    const auto carga = CarregaImagem(modelo, pasta);
    EXPECT_FALSE(carga.imagem) << c.nome;
    EXPECT_NE(carga.motivo.find(c.motivo), std::string::npos) << c.nome << ": " << carga.motivo;
    EXPECT_NE(carga.motivo.find("20001.bin"), std::string::npos) << c.nome << ": " << carga.motivo;
  }
}

// Something named 20001.bin that is no image file is refused at once, before it is opened: a FIFO
// would block the run for ever, a device or a huge file would be read for ever.
TEST_F(CargaDeImagem, SoArquivoComumDeTamanhoCerto) {
  const auto arquivo = pasta / "20001.bin";
  const struct {
    const char* nome;
    std::function<bool()> cria;  // false: this system cannot make it
    const char* motivo;
  } casos[] = {
      {"pasta", [&] { return std::filesystem::create_directory(arquivo); }, "é uma pasta"},
      {"fifo", [&] { return teste::CriaFifo(arquivo); }, "não é um arquivo comum"},
      {"dispositivo", [&] { return teste::LigaAoNulo(arquivo); }, "não é um arquivo comum"},
      {"enorme",
       [&] {
         std::ofstream(arquivo, std::ios::binary).close();
         std::filesystem::resize_file(arquivo, 64ull * 1024 * 1024);  // sparse: no disk used
         return true;
       },
       "67108864 bytes; esperado 229445"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::filesystem::remove_all(arquivo);
    if (!c.cria()) continue;
    const auto carga = CarregaImagem(modelo, pasta);
    EXPECT_FALSE(carga.imagem);
    EXPECT_NE(carga.motivo.find(c.motivo), std::string::npos) << carga.motivo;
    EXPECT_NE(carga.motivo.find("20001.bin"), std::string::npos) << carga.motivo;
  }
  std::filesystem::remove_all(arquivo);
}

TEST(ConfereImagem, TamanhoAntesDaSoma) {
  const ModeloImpressora modelo{1, ":00001", "teste", "00.00.00", "01/01/2000", 3, 0x0202};
  const Bytes certa{0xFF, 0xFF, 0x04};
  EXPECT_EQ(ConfereImagem(modelo, certa).falha, FalhaImagem::Nenhuma);
  EXPECT_EQ(ConfereImagem(modelo, certa).soma, 0x0202);
  const auto soma = ConfereImagem(modelo, Bytes{0xFF, 0xFF, 0x05});
  EXPECT_EQ(soma.falha, FalhaImagem::Soma);
  EXPECT_EQ(soma.soma, 0x0203);
  // A byte more with the same sum is still the wrong length.
  EXPECT_EQ(ConfereImagem(modelo, Bytes{0xFF, 0xFF, 0x04, 0x00}).falha, FalhaImagem::Tamanho);
  EXPECT_EQ(ConfereImagem(modelo, Bytes{}).falha, FalhaImagem::Tamanho);
}

// Where the images are looked for, in order, as the environment says; an image found nowhere is
// reported with every one of those folders.
TEST_F(CargaDeImagem, OrdemDasPastasDeFirmware) {
  namespace fs = std::filesystem;
  const fs::path programa = PastaDoPrograma() / "firmware";
  EXPECT_TRUE(fs::exists(PastaDoPrograma()));
  const fs::path a = pasta / "a";
  struct Caso {
    const char* nome;
    std::array<std::optional<fs::path>, 3> valores;  // of `variaveis`, in order; nullopt: unset
    std::vector<fs::path> esperadas;
  };
#ifdef _WIN32
  const char* const variaveis[] = {"ZQ417_FIRMWARE_DIR", "LOCALAPPDATA", "ProgramData"};
  const fs::path local =
      pasta / CaminhoDeTexto("Usuários") / CaminhoDeTexto("João") / "AppData" / "Local";
  const fs::path comum = pasta / "ProgramData";
  const Caso casos[] = {
      {"como o Windows",
       {std::nullopt, local, comum},
       {programa, local / "ZQ417" / "firmware", comum / "ZQ417" / "firmware"}},
      {"ZQ417_FIRMWARE_DIR primeiro",
       {a, local, comum},
       {a, programa, local / "ZQ417" / "firmware", comum / "ZQ417" / "firmware"}},
      {"sem pasta local",
       {std::nullopt, std::nullopt, comum},
       {programa, comum / "ZQ417" / "firmware"}},
      {"sem variável", {}, {programa}},
  };
#else
  const char* const variaveis[] = {"ZQ417_FIRMWARE_DIR", "XDG_DATA_HOME", "HOME"};
  const Caso casos[] = {
      {"sem variável",
       {std::nullopt, std::nullopt, pasta / "casa"},
       {programa, pasta / "casa/.local/share/zq417/firmware", "/usr/share/zq417/firmware"}},
      {"ZQ417_FIRMWARE_DIR primeiro",
       {a, std::nullopt, pasta / "casa"},
       {a, programa, pasta / "casa/.local/share/zq417/firmware", "/usr/share/zq417/firmware"}},
      {"XDG_DATA_HOME no lugar da casa",
       {std::nullopt, pasta / "dados", pasta / "casa"},
       {programa, pasta / "dados/zq417/firmware", "/usr/share/zq417/firmware"}},
      {"sem casa", {}, {programa, "/usr/share/zq417/firmware"}},
  };
#endif
  std::array<std::optional<fs::path>, 3> antes;
  for (std::size_t i = 0; i < antes.size(); ++i) antes[i] = CaminhoDoAmbiente(variaveis[i]);
  // A model no folder holds an image of.
  const ModeloImpressora semImagem{99999, ":99999", "teste", "00.00.00", "01/01/2000", 3, 0};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    for (std::size_t i = 0; i < c.valores.size(); ++i) {
      if (c.valores[i])
        teste::DefineAmbiente(variaveis[i], *c.valores[i]);
      else
        teste::RemoveAmbiente(variaveis[i]);
    }
    EXPECT_EQ(PastasFirmware(), c.esperadas);
    const auto carga = CarregaImagem(semImagem, PastasFirmware());
    EXPECT_FALSE(carga.imagem);
    for (const fs::path& p : c.esperadas)
      EXPECT_NE(carga.motivo.find(TextoDoCaminho(p)), std::string::npos) << carga.motivo;
  }
  for (std::size_t i = 0; i < antes.size(); ++i) {
    if (antes[i])
      teste::DefineAmbiente(variaveis[i], *antes[i]);
    else
      teste::RemoveAmbiente(variaveis[i]);
  }
}

// The first folder that holds the image's name decides; a folder named with accents stays whole;
// when no folder holds it, every folder searched is named.
TEST_F(CargaDeImagem, PrimeiraPastaComOArquivoDecide) {
  namespace fs = std::filesystem;
  const fs::path vazia = pasta / "vazia";
  const fs::path acentuada = pasta / CaminhoDeTexto("Usuários técnico Atualização");
  const fs::path errada = pasta / "errada";
  fs::create_directories(vazia);
  teste::GravaImagensSubstitutas(acentuada);
  fs::create_directories(errada);
  std::ofstream(errada / "20001.bin", std::ios::binary) << "curta";

  EXPECT_TRUE(CarregaImagem(modelo, {vazia, acentuada}).imagem);
  const auto daErrada = CarregaImagem(modelo, {vazia, errada, acentuada});
  EXPECT_FALSE(daErrada.imagem) << "a wrong file is reported, not passed over";
  EXPECT_NE(daErrada.motivo.find("errada"), std::string::npos) << daErrada.motivo;
  EXPECT_NE(daErrada.motivo.find("5 bytes"), std::string::npos) << daErrada.motivo;
  const auto nenhuma = CarregaImagem(modelo, {vazia, acentuada / "nada", pasta / "outra"});
  EXPECT_FALSE(nenhuma.imagem);
  for (const fs::path& p : {vazia, acentuada / "nada", pasta / "outra"})
    EXPECT_NE(nenhuma.motivo.find(TextoDoCaminho(p)), std::string::npos) << nenhuma.motivo;
  EXPECT_NE(nenhuma.motivo.find("20001.bin não encontrado"), std::string::npos) << nenhuma.motivo;
}

// The images a program carries, as the tests give them: 20002 built in (another image than the
// stand-in in the folders, so that the bytes tell where an image came from); 20003 built in short.
std::span<const std::uint8_t> EmbutidasDeTeste(std::int32_t codigo) {
  static const Bytes h = teste::GeraImagemSubstituta(*ModeloPorCodigo(20002), 7);
  static const Bytes eth = [] {
    Bytes b = teste::GeraImagemSubstituta(*ModeloPorCodigo(20003), 7);
    b.pop_back();
    return b;
  }();
  if (codigo == 20002) return h;
  if (codigo == 20003) return eth;
  return {};
}

// The folders in their order, then the images built into the program: a folder's image wins, a
// wrong file in a folder is refused rather than passed over for the built-in one, and the built-in
// one is checked like a file.
TEST_F(CargaDeImagem, PastasAntesDaImagemEmbutida) {
  namespace fs = std::filesystem;
  const fs::path vazia = pasta / "vazia";
  const fs::path errada = pasta / "errada";
  fs::create_directories(vazia);
  fs::create_directories(errada);
  std::ofstream(errada / "20002.bin", std::ios::binary) << "curta";
  const OrigemImagem embutidas{{}, EmbutidasDeTeste};
  const Bytes embutida20002 = teste::GeraImagemSubstituta(*ModeloPorCodigo(20002), 7);
  const Bytes substituta20002 = teste::GeraImagemSubstituta(*ModeloPorCodigo(20002));

  const struct {
    const char* nome;
    std::int32_t codigo;
    std::vector<OrigemImagem> origens;
    const Bytes* esperada;  // null: no usable image
    bool embutida;
    fs::path arquivo;
    std::string motivo;
  } casos[] = {
      {"a pasta vence",
       20002,
       {{vazia}, {pasta}, embutidas},
       &substituta20002,
       false,
       pasta / "20002.bin",
       ""},
      {"sem pasta com ela, a embutida", 20002, {{vazia}, embutidas}, &embutida20002, true, {}, ""},
      {"arquivo errado não dá lugar à embutida",
       20002,
       {{errada}, {pasta}, embutidas},
       nullptr,
       false,
       errada / "20002.bin",
       "5 bytes; esperado 229445"},
      {"embutida conferida como um arquivo",
       20003,
       {{vazia}, embutidas},
       nullptr,
       true,
       {},
       "imagem de firmware 20003.bin embutida no programa com 336103 bytes; esperado 336104"},
      {"nenhuma: só as pastas procuradas",
       20001,
       {{vazia}, embutidas, {errada}},
       nullptr,
       false,
       {},
       "20001.bin não encontrado; procurado em: " + TextoDoCaminho(vazia) + ", " +
           TextoDoCaminho(errada)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto carga = CarregaImagem(*ModeloPorCodigo(c.codigo), c.origens);
    ASSERT_EQ(carga.imagem.has_value(), c.esperada != nullptr) << carga.motivo;
    if (c.esperada) {
      EXPECT_EQ(carga.imagem->Dados, *c.esperada);
    }
    EXPECT_EQ(carga.embutida, c.embutida);
    EXPECT_EQ(carga.arquivo, c.arquivo);
    EXPECT_NE(carga.motivo.find(c.motivo), std::string::npos) << carga.motivo;
  }

  // The program's own list: every folder of PastasFirmware, then its own images.
  const auto origens = OrigensImagem();
  const auto pastas = PastasFirmware();
  ASSERT_EQ(origens.size(), pastas.size() + 1);
  for (std::size_t i = 0; i < pastas.size(); ++i) {
    EXPECT_EQ(origens[i].pasta, pastas[i]);
    EXPECT_EQ(origens[i].Embutidas, nullptr);
  }
  EXPECT_EQ(origens.back().Embutidas, &ImagemDoPrograma);
}

}  // namespace
}  // namespace zq417
