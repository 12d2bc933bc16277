// Firmware images found in their folders, checked against the catalogue and refused with reasons;
// where a loose image is taken (a development build) and where only the built-in one is.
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

// The image a development build (no keys, no images) would send the model, from `pastas`.
FirmwareEscolhido CarregaImagem(const ModeloImpressora& modelo,
                                const std::vector<std::filesystem::path>& pastas) {
  FontesFirmware fontes;
  fontes.pastas = pastas;
  fontes.desenvolvimento = true;
  return *EscolheFirmware(fontes).De(modelo.Codigo);
}
FirmwareEscolhido CarregaImagem(const ModeloImpressora& modelo,
                                const std::filesystem::path& pasta) {
  return CarregaImagem(modelo, std::vector<std::filesystem::path>{pasta});
}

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
    // Taken on its length and sum alone: a folder's image, not verified.
    EXPECT_EQ(carga.origem, OrigemFirmware::Pasta);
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
  // The package's folder: /usr/share/zq417/firmware, or the tests' builds' own.
  const fs::path sistema = PastaFirmwareDoPacote();
  const Caso casos[] = {
      {"sem variável",
       {std::nullopt, std::nullopt, pasta / "casa"},
       {programa, pasta / "casa/.local/share/zq417/firmware", sistema}},
      {"ZQ417_FIRMWARE_DIR primeiro",
       {a, std::nullopt, pasta / "casa"},
       {a, programa, pasta / "casa/.local/share/zq417/firmware", sistema}},
      {"XDG_DATA_HOME no lugar da casa",
       {std::nullopt, pasta / "dados", pasta / "casa"},
       {programa, pasta / "dados/zq417/firmware", sistema}},
      {"sem casa", {}, {programa, sistema}},
  };
#endif
  std::array<std::optional<fs::path>, 3> antes;
  for (std::size_t i = 0; i < antes.size(); ++i) antes[i] = CaminhoDoAmbiente(variaveis[i]);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    for (std::size_t i = 0; i < c.valores.size(); ++i) {
      if (c.valores[i])
        teste::DefineAmbiente(variaveis[i], *c.valores[i]);
      else
        teste::RemoveAmbiente(variaveis[i]);
    }
    EXPECT_EQ(PastasFirmware(), c.esperadas);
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

// A program that carries images (or keys) takes a loose image only when it is byte for byte the
// built-in one: anything else, of the right length and sum or not, is refused and named, and the
// built-in image stays. The built-in one is checked like a file.
TEST_F(CargaDeImagem, ProgramaComImagensSoAceitaAEmbutida) {
  namespace fs = std::filesystem;
  const fs::path vazia = pasta / "vazia", igual = pasta / "igual", errada = pasta / "errada";
  fs::create_directories(vazia);
  fs::create_directories(errada);
  std::ofstream(errada / "20002.bin", std::ios::binary) << "curta";
  const Bytes embutida20002 = teste::GeraImagemSubstituta(*ModeloPorCodigo(20002), 7);
  teste::GravaBytes(igual / "20002.bin", embutida20002);

  const struct {
    const char* nome;
    std::int32_t codigo;
    std::vector<fs::path> pastas;
    const Bytes* esperada;  // null: no usable image
    OrigemFirmware origem;
    std::vector<fs::path> recusadas;
    std::string motivo;
  } casos[] = {
      {"igual à embutida: a embutida",
       20002,
       {igual},
       &embutida20002,
       OrigemFirmware::Embutida,
       {},
       ""},
      {"tamanho e soma certos, outra imagem: recusada, vale a embutida",
       20002,
       {vazia, pasta, igual},
       &embutida20002,
       OrigemFirmware::Embutida,
       {pasta / "20002.bin"},
       ""},
      {"arquivo errado: recusado, vale a embutida",
       20002,
       {errada},
       &embutida20002,
       OrigemFirmware::Embutida,
       {errada / "20002.bin"},
       ""},
      {"embutida conferida como um arquivo",
       20003,
       {vazia},
       nullptr,
       OrigemFirmware::Nenhuma,
       {},
       "imagem de firmware 20003.bin embutida no programa com 336103 bytes; esperado 336104"},
      {"sem embutida, a solta não vale",
       20001,
       {pasta},
       nullptr,
       OrigemFirmware::Nenhuma,
       {pasta / "20001.bin"},
       "nenhum kit aceito traz o modelo 20001, e o programa não tem imagem embutida para ele"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    FontesFirmware fontes;
    fontes.pastas = c.pastas;
    fontes.Embutidas = EmbutidasDeTeste;
    const FirmwareDisponivel disponivel = EscolheFirmware(fontes);
    const FirmwareEscolhido& f = *disponivel.De(c.codigo);
    ASSERT_EQ(f.imagem != nullptr, c.esperada != nullptr) << f.motivo;
    if (c.esperada) {
      EXPECT_EQ(f.imagem->Dados, *c.esperada);
    }
    EXPECT_EQ(f.origem, c.origem);
    EXPECT_NE(f.motivo.find(c.motivo), std::string::npos) << f.motivo;
    std::vector<fs::path> recusadas;
    for (const Recusa& r : disponivel.recusas)
      if (r.caminho.filename() == std::to_string(c.codigo) + ".bin") {
        recusadas.push_back(r.caminho);
        EXPECT_NE(r.Texto().find("recusada: fora de um kit assinado"), std::string::npos);
      }
    EXPECT_EQ(recusadas, c.recusadas);
  }

  // The program's own: its folders, its images, and whether it is a development build.
  const FontesFirmware doPrograma = FontesDoPrograma();
  EXPECT_EQ(doPrograma.pastas, PastasFirmware());
  EXPECT_EQ(doPrograma.Embutidas, &ImagemDoPrograma);
  bool imagens = false;
  for (const auto& m : CatalogoFirmware) imagens = imagens || !ImagemDoPrograma(m.Codigo).empty();
  EXPECT_EQ(doPrograma.desenvolvimento, ChavesDoPrograma().empty() && !imagens);
  EXPECT_EQ(doPrograma.chaves.size(), ChavesDoPrograma().size());
}

}  // namespace
}  // namespace zq417
