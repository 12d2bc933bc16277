// The catalogue, the image layout, the stand-in images and the packets built from them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "protocol/Catalogo.h"
#include "protocol/Datas.h"
#include "protocol/Pacotes.h"
#include "tests/apoio/Ambiente.h"
#include "tests/apoio/PortaFalsa.h"
#include "tests/standin/ImagensSubstitutas.h"
#include "update/Imagens.h"

namespace zq417 {
namespace {

using teste::Bytes;

std::span<const std::uint8_t, 6> Seis(const char* texto) {
  return std::span<const std::uint8_t, 6>(reinterpret_cast<const std::uint8_t*>(texto), 6);
}

TEST(Catalogo, EtiquetaEncontraSoOsTresModelosByteAByte) {
  const struct {
    const char* resposta;
    std::int32_t codigo;  // 0: no row
  } casos[] = {
      {":20001", 20001}, {":20002", 20002}, {":20003", 20003}, {":20004", 0},
      {":2000 ", 0},     {"20001:", 0},     {":20001", 20001}, {": 2000", 0},
  };
  for (const auto& c : casos) {
    const ModeloImpressora* m = ModeloPorEtiqueta(Seis(c.resposta));
    EXPECT_EQ(m ? m->Codigo : 0, c.codigo) << c.resposta;
  }
  EXPECT_EQ(ModeloPorCodigo(20003)->Nome, "ZQ417 ETH");
  EXPECT_EQ(ModeloPorCodigo(20004), nullptr);
  EXPECT_EQ(ModeloPorCodigo(0), nullptr);
}

TEST(PreparaImagem, BlocosEPreenchimentoComZeros) {
  const struct {
    std::uint32_t tamanho;
    std::int32_t blocos;
  } casos[] = {{1, 1}, {1024, 1}, {1025, 2}, {2048, 2}, {2049, 3}, {TamBufFirmware, 1024}};
  for (const auto& c : casos) {
    ImagemFirmware img{Bytes(c.tamanho, 0xAB)};
    const auto prep = PreparaImagem(img);
    EXPECT_EQ(prep.TotalBlocos, c.blocos) << c.tamanho;
    const auto ultimo = prep.Bloco(prep.TotalBlocos - 1);
    const std::uint32_t naImagem = c.tamanho - TamBloco * (c.blocos - 1);
    for (std::uint32_t i = 0; i < TamBloco; ++i)
      ASSERT_EQ(ultimo[i], i < naImagem ? 0xAB : 0) << c.tamanho << " byte " << i;
  }
}

TEST(PreparaImagem, SomaDezesseisBitsDaVoltaSemCarry) {
  // 300 bytes of 0xFF add up to 76500, which is 10964 modulo 65536.
  EXPECT_EQ(PreparaImagem(ImagemFirmware{Bytes(300, 0xFF)}).SomaFirmware, 10964);
  EXPECT_EQ(PreparaImagem(ImagemFirmware{Bytes(257, 0xFF)}).SomaFirmware, 257 * 255);
  EXPECT_THROW(PreparaImagem(ImagemFirmware{}), std::length_error);
  EXPECT_THROW(PreparaImagem(ImagemFirmware{Bytes(TamBufFirmware + 1)}), std::length_error);
}

// The published figures of the three images, checked on the stand-ins the tests use everywhere.
TEST(ImagensSubstitutas, BatemComTodasAsFigurasPublicadas) {
  const struct {
    std::int32_t codigo;
    std::uint32_t palavra0, palavra1;
    std::int32_t blocos;
    int noUltimo;
    Bytes cabecalho;
  } casos[] = {
      {20001, 0x20003BD6, 0x0041738D, 225, 69, {0x02, 0x00, 0xE1, 0xCD, 0xFC}},
      {20002, 0x20003BD6, 0x0041738D, 225, 69, {0x02, 0x00, 0xE1, 0xCD, 0xF7}},
      {20003, 0x20005750, 0x00417D41, 329, 232, {0x02, 0x01, 0x49, 0x5A, 0xDF}},
  };
  for (const auto& c : casos) {
    const ModeloImpressora& m = *ModeloPorCodigo(c.codigo);
    const ImagemFirmware img{teste::GeraImagemSubstituta(m)};
    ASSERT_EQ(img.Tamanho(), m.Tamanho);
    auto palavra = [&](int i) {
      return std::uint32_t{img.Dados[4 * i]} | std::uint32_t{img.Dados[4 * i + 1]} << 8 |
             std::uint32_t{img.Dados[4 * i + 2]} << 16 | std::uint32_t{img.Dados[4 * i + 3]} << 24;
    };
    EXPECT_EQ(palavra(0), c.palavra0) << c.codigo;
    EXPECT_EQ(palavra(1), c.palavra1) << c.codigo;

    const auto prep = PreparaImagem(img);
    EXPECT_EQ(prep.TotalBlocos, c.blocos);
    EXPECT_EQ(prep.SomaFirmware, m.SomaFirmware);
    EXPECT_EQ(m.Tamanho - TamBloco * (prep.TotalBlocos - 1),
              static_cast<std::uint32_t>(c.noUltimo));

    Bytes cabecalho(TamCabecalho);
    MontaCabecalho(std::span<std::uint8_t, TamCabecalho>(cabecalho), prep.TotalBlocos,
                   prep.SomaFirmware);
    EXPECT_EQ(cabecalho, c.cabecalho) << c.codigo;

    // Nothing but the image and zeros enters the blocks: a second preparation is identical.
    const auto outra = PreparaImagem(img);
    EXPECT_TRUE(std::equal(prep.BufFirmware.get(), prep.BufFirmware.get() + TamBufFirmware,
                           outra.BufFirmware.get()));
  }
  EXPECT_NE(teste::GeraImagemSubstituta(*ModeloPorCodigo(20001)),
            teste::GeraImagemSubstituta(*ModeloPorCodigo(20002)));
}

TEST(Pacotes, ValoresConhecidosDosBlocos) {
  auto bloco = [](std::int32_t codigo, std::int32_t indice) {
    const auto prep =
        PreparaImagem(ImagemFirmware{teste::GeraImagemSubstituta(*ModeloPorCodigo(codigo))});
    Bytes pacote(TamPacoteBloco);
    MontaBloco(std::span<std::uint8_t, TamPacoteBloco>(pacote),
               indice < 0 ? prep.TotalBlocos - 1 : indice,
               prep.Bloco(indice < 0 ? prep.TotalBlocos - 1 : indice));
    return pacote;
  };
  const Bytes primeiro = bloco(20001, 0);
  EXPECT_EQ(Bytes(primeiro.begin(), primeiro.begin() + 7),
            (Bytes{0x01, 0x00, 0x00, 0xD6, 0x3B, 0x00, 0x20}));
  EXPECT_EQ(primeiro.back(), 0x8A);
  unsigned soma = 0;
  for (auto b : primeiro) soma += b;
  EXPECT_EQ(soma % 256, 0u);

  const Bytes ultimo = bloco(20003, -1);
  EXPECT_EQ(Bytes(ultimo.begin(), ultimo.begin() + 3), (Bytes{0x01, 0x01, 0x48}));
  EXPECT_TRUE(
      std::all_of(ultimo.begin() + 3 + 232, ultimo.end() - 1, [](auto b) { return b == 0; }));
}

TEST(Pacotes, EntradaLevaADataEOXor) {
  Bytes pacote(TamEntrada);
  const Bytes zeros(TamDataImpr, 0);
  MontaEntrada(std::span<std::uint8_t, TamEntrada>(pacote),
               std::span<const std::uint8_t, TamDataImpr>(zeros));
  EXPECT_EQ(pacote.front(), 0x1C);
  EXPECT_EQ(pacote.back(), 0x96);

  const Bytes data = teste::BytesDe("01/02/2016 10:20:30");
  MontaEntrada(std::span<std::uint8_t, TamEntrada>(pacote),
               std::span<const std::uint8_t, TamDataImpr>(data));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), pacote.begin() + 3));
  EXPECT_EQ(XorDe(pacote), 0) << "the last byte makes the XOR of the whole packet zero";
}

TEST(Pacotes, ClassificaAsRespostasPelosDoisPrimeirosBytes) {
  const struct {
    Bytes resposta;
    CodigoResposta codigo;
  } casos[] = {
      {{0x06, 0x00}, CodigoResposta::Aceito},     {{0x06, 0x00, 0x15}, CodigoResposta::Aceito},
      {{0x15, 0x01}, CodigoResposta::Reenviar01}, {{0x15, 0x02}, CodigoResposta::Reenviar02},
      {{0x15, 0x03}, CodigoResposta::Reiniciar},  {{0x15, 0x04}, CodigoResposta::Recusado},
      {{0x15, 0x05}, CodigoResposta::Reenviar05}, {{0x15, 0x06}, CodigoResposta::Outro},
      {{0x06, 0x01}, CodigoResposta::Outro},      {{0x00, 0x06}, CodigoResposta::Outro},
      {{0x39, 0x39}, CodigoResposta::Outro},      {{0x06}, CodigoResposta::Outro},
  };
  for (const auto& c : casos) EXPECT_EQ(ClassificaResposta(c.resposta), c.codigo);

  EXPECT_TRUE(RespostaPronto(teste::BytesDe("DEADBEEF")));
  EXPECT_TRUE(RespostaPronto(teste::BytesDe("DEADBEEF\r\n")));
  EXPECT_FALSE(RespostaPronto(teste::BytesDe("xDEADBEEF")));
  EXPECT_FALSE(RespostaPronto(teste::BytesDe("DEADBEE")));
  EXPECT_FALSE(RespostaPronto(teste::BytesDe("deadbeef")));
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
    ASSERT_TRUE(carga.Imagem) << carga.Motivo;
    EXPECT_EQ(carga.Imagem->Dados, teste::GeraImagemSubstituta(m));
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
    EXPECT_FALSE(carga.Imagem) << c.nome;
    EXPECT_NE(carga.Motivo.find(c.motivo), std::string::npos) << c.nome << ": " << carga.Motivo;
    EXPECT_NE(carga.Motivo.find("20001.bin"), std::string::npos) << c.nome << ": " << carga.Motivo;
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
    EXPECT_FALSE(carga.Imagem);
    EXPECT_NE(carga.Motivo.find(c.motivo), std::string::npos) << carga.Motivo;
    EXPECT_NE(carga.Motivo.find("20001.bin"), std::string::npos) << carga.Motivo;
  }
  std::filesystem::remove_all(arquivo);
}

TEST(ConfereImagem, TamanhoAntesDaSoma) {
  const ModeloImpressora modelo{1, ":00001", "teste", "00.00.00", "01/01/2000", 3, 0x0202};
  const Bytes certa{0xFF, 0xFF, 0x04};
  EXPECT_EQ(ConfereImagem(modelo, certa).Falha, FalhaImagem::Nenhuma);
  EXPECT_EQ(ConfereImagem(modelo, certa).Soma, 0x0202);
  const auto soma = ConfereImagem(modelo, Bytes{0xFF, 0xFF, 0x05});
  EXPECT_EQ(soma.Falha, FalhaImagem::Soma);
  EXPECT_EQ(soma.Soma, 0x0203);
  // A byte more with the same sum is still the wrong length.
  EXPECT_EQ(ConfereImagem(modelo, Bytes{0xFF, 0xFF, 0x04, 0x00}).Falha, FalhaImagem::Tamanho);
  EXPECT_EQ(ConfereImagem(modelo, Bytes{}).Falha, FalhaImagem::Tamanho);
}

// Where the images are looked for, in order, as the environment says.
TEST_F(CargaDeImagem, OrdemDasPastasDeFirmware) {
  namespace fs = std::filesystem;
  const fs::path programa = PastaDoPrograma() / "firmware";
  EXPECT_TRUE(fs::exists(PastaDoPrograma()));
  struct Caso {
    const char* nome;
    std::optional<fs::path> firmware, dadosXdg, casa;
    std::vector<fs::path> esperadas;
  };
  const Caso casos[] = {
#ifdef _WIN32
      {"sem variável", std::nullopt, std::nullopt, std::nullopt, {programa}},
      {"ZQ417_FIRMWARE_DIR primeiro",
       pasta / "a",
       std::nullopt,
       std::nullopt,
       {pasta / "a", programa}},
#else
      {"sem variável",
       std::nullopt,
       std::nullopt,
       pasta / "casa",
       {programa, pasta / "casa/.local/share/zq417/firmware", "/usr/share/zq417/firmware"}},
      {"ZQ417_FIRMWARE_DIR primeiro",
       pasta / "a",
       std::nullopt,
       pasta / "casa",
       {pasta / "a", programa, pasta / "casa/.local/share/zq417/firmware",
        "/usr/share/zq417/firmware"}},
      {"XDG_DATA_HOME no lugar da casa",
       std::nullopt,
       pasta / "dados",
       pasta / "casa",
       {programa, pasta / "dados/zq417/firmware", "/usr/share/zq417/firmware"}},
      {"sem casa",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {programa, "/usr/share/zq417/firmware"}},
#endif
  };
  const std::pair<const char*, std::optional<fs::path> Caso::*> variaveis[] = {
      {"ZQ417_FIRMWARE_DIR", &Caso::firmware},
      {"XDG_DATA_HOME", &Caso::dadosXdg},
      {"HOME", &Caso::casa}};
  const char* casaAntes = std::getenv("HOME");
  const std::string casaGuardada = casaAntes ? casaAntes : "";
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    for (const auto& [nome, campo] : variaveis) {
      if (c.*campo)
        teste::DefineAmbiente(nome, *(c.*campo));
      else
        teste::RemoveAmbiente(nome);
    }
    EXPECT_EQ(PastasFirmware(), c.esperadas);
  }
  teste::RemoveAmbiente("ZQ417_FIRMWARE_DIR");
  teste::RemoveAmbiente("XDG_DATA_HOME");
  if (casaAntes) teste::DefineAmbiente("HOME", casaGuardada);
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

  EXPECT_TRUE(CarregaImagem(modelo, {vazia, acentuada}).Imagem);
  const auto daErrada = CarregaImagem(modelo, {vazia, errada, acentuada});
  EXPECT_FALSE(daErrada.Imagem) << "a wrong file is reported, not passed over";
  EXPECT_NE(daErrada.Motivo.find("errada"), std::string::npos) << daErrada.Motivo;
  EXPECT_NE(daErrada.Motivo.find("5 bytes"), std::string::npos) << daErrada.Motivo;
  const auto nenhuma = CarregaImagem(modelo, {vazia, acentuada / "nada", pasta / "outra"});
  EXPECT_FALSE(nenhuma.Imagem);
  for (const fs::path& p : {vazia, acentuada / "nada", pasta / "outra"})
    EXPECT_NE(nenhuma.Motivo.find(TextoDoCaminho(p)), std::string::npos) << nenhuma.Motivo;
  EXPECT_NE(nenhuma.Motivo.find("20001.bin não encontrado"), std::string::npos) << nenhuma.Motivo;
}

// Dates as the calendar counts them: the first ten characters, each field read as atol reads it,
// and values out of range rolled over into the next or previous month and year.
TEST(Datas, SegundosEDiferencas) {
  using namespace std::string_view_literals;
  constexpr std::int64_t Dia = 86400;
  const struct {
    std::string_view campo;
    std::int64_t dias;  // since 1 January 1970
  } casos[] = {
      {"01/01/1970", 0},
      {"04/10/2017 10:20:30", 17443},  // the catalogue's date; the time is not read
      {"29/02/2016", 16860},           // a leap day
      {"01/03/2016", 16861},
      {"31/12/1969", -1},
      {"00/01/2017", 17166},   // day 0: 31 December 2016
      {"01/13/2016", 17167},   // month 13: January 2017
      {"01/00/2017", 17136},   // month 0: December 2016
      {" 4/ 9/2017", 17413},   // blanks before a field's digits
      {"04/10/201", -645838},  // the year 201
      {"04/10/2017\0"sv, 17443},
      {"04/1\0/2017"sv, 17170},  // a zero ends the month field: 4 January 2017
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.campo));
    EXPECT_EQ(SegundosDaData(c.campo), c.dias * Dia);
  }
  // Only the difference reaches the user, and days apart are exactly 86400 s apart.
  EXPECT_EQ(DiferencaEntreDatas("04/10/2017", "03/10/2017 23:59:59"), 86400.0F);
  EXPECT_EQ(DiferencaEntreDatas("04/10/2017", "05/10/2017"), -86400.0F);
  EXPECT_EQ(DiferencaEntreDatas("04/10/2017", "04/10/2017 12:00:00"), 0.0F);
  // A field without digits is a day in the year 0: any real image is newer.
  EXPECT_GT(DiferencaEntreDatas("04/10/2017", "                   "), 0.0F);
  EXPECT_GT(DiferencaEntreDatas("04/10/2017", "ab/cd/efgh"), 0.0F);
}

}  // namespace
}  // namespace zq417
