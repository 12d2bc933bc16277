// The command line against the printer emulator, for real: a pseudo-terminal and loopback TCP.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "tests/apoio/Ambiente.h"
#include "tests/apoio/EmuladorExterno.h"
#include "tests/apoio/Processo.h"
#include "tests/standin/ImagensSubstitutas.h"

namespace zq417 {
namespace {

using namespace std::chrono_literals;
using teste::Execucao;
using teste::Processo;
using teste::Programa;

enum class Via { Pty, Tcp };

// A folder of the test's own for the emulator's pty link and log.
class PastaTemporaria {
 public:
  PastaTemporaria() {
    static int contador = 0;
    caminho = std::filesystem::temp_directory_path() /
              ("zq417-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(contador++));
    std::filesystem::create_directories(caminho);
  }
  ~PastaTemporaria() { std::filesystem::remove_all(caminho); }
  std::filesystem::path caminho;
};

// An emulated printer reached as `via` says, started with extra arguments.
class EmuladorDaVia : public PastaTemporaria, public teste::EmuladorExterno {
 public:
  EmuladorDaVia(Via via, const std::vector<std::string>& extras)
      : teste::EmuladorExterno(via == Via::Pty
                                   ? teste::EmuladorExterno::Pty(caminho / "zq4170", extras)
                                   : teste::EmuladorExterno::Tcp(caminho / "log.json", extras)) {}
};

using teste::Zq417;

Execucao Identifica(const EmuladorDaVia& e, const std::vector<std::string>& extras = {}) {
  std::vector<std::string> args{"identify"};
  const auto alvos = e.Alvos();
  args.insert(args.end(), alvos.begin(), alvos.end());
  args.insert(args.end(), extras.begin(), extras.end());
  return Zq417(args);
}

// The images an update would send: the stand-ins, in a folder of the test's own.
class IdentificaE2E : public ::testing::TestWithParam<Via> {
 protected:
  void SetUp() override {
    teste::GravaImagensSubstitutas(firmware.caminho);
    teste::DefineAmbiente("ZQ417_FIRMWARE_DIR", firmware.caminho);
  }
  void TearDown() override { teste::RemoveAmbiente("ZQ417_FIRMWARE_DIR"); }
  PastaTemporaria firmware;
};

TEST_P(IdentificaE2E, MostraModeloVersaoDataEOferta) {
  EmuladorDaVia emulador(GetParam(), {});
  const auto r = Identifica(emulador);
  ASSERT_EQ(r.codigo, 0) << r.erros;
  EXPECT_NE(r.saida.find("Modelo Detectado: ZQ417 L\n"), std::string::npos) << r.saida;
  EXPECT_NE(r.saida.find("Versão Detectada: 03.10.00 (01/02/2016)\n"), std::string::npos)
      << r.saida;
  EXPECT_NE(r.saida.find("Nova versão: 03.20.00 (04/10/2017)\n"), std::string::npos) << r.saida;

  // The model is asked twice, then the version once; nothing else goes to the printer.
  EXPECT_EQ(emulador.Quadros(),
            (std::vector<std::string>{"model_query", "model_query", "version_query"}));
}

TEST_P(IdentificaE2E, JsonParaScripts) {
  EmuladorDaVia emulador(GetParam(), {"--tag", ":20003", "--firmware-version", "03.20.00", "--date",
                                      "04/10/2017 09:00:00"});
  const auto r = Identifica(emulador, {"--json"});
  ASSERT_EQ(r.codigo, 0) << r.erros;
  const auto json = nlohmann::json::parse(r.saida);
  EXPECT_EQ(json, (nlohmann::json{{"schema", 2},
                                  {"model", "ZQ417 ETH"},
                                  {"code", 20003},
                                  {"version", "03.20.00"},
                                  {"date", "04/10/2017"},
                                  {"update_available", false},
                                  // What the printer's date was compared with: the image an
                                  // update would send (here the catalogue's).
                                  {"offered_version", "03.20.00"},
                                  {"offered_date", "04/10/2017"}}));
}

TEST_P(IdentificaE2E, ImpressoraAtualizadaNaoRecebeOferta) {
  EmuladorDaVia emulador(GetParam(), {"--tag", ":20002", "--firmware-version", "03.10.00", "--date",
                                      "05/10/2017 00:00:00"});
  const auto r = Identifica(emulador);
  ASSERT_EQ(r.codigo, 0) << r.erros;
  EXPECT_NE(r.saida.find("ZQ417 H"), std::string::npos) << r.saida;
  EXPECT_NE(r.saida.find("Impressora já possui versão atualizada\n"), std::string::npos) << r.saida;
}

// A model the program has no usable image for is neither offered the catalogue's version nor
// called up to date, whatever its printer's date: the tool says so, and why.
TEST_P(IdentificaE2E, SemImagemUtilizavelNadaOferece) {
  std::filesystem::remove(firmware.caminho / "20001.bin");
  for (const char* data : {"01/02/2016 10:20:30", "04/10/2017 09:00:00"}) {
    SCOPED_TRACE(data);
    EmuladorDaVia emulador(GetParam(), {"--date", data});
    const auto texto = Identifica(emulador);
    ASSERT_EQ(texto.codigo, 0) << texto.erros;
    EXPECT_NE(texto.saida.find("Sem imagem utilizável para este modelo: arquivo de firmware "
                               "20001.bin não encontrado; procurado em: "),
              std::string::npos)
        << texto.saida;
    EXPECT_EQ(texto.saida.find("Nova versão"), std::string::npos) << texto.saida;
    EXPECT_EQ(texto.saida.find("já possui"), std::string::npos) << texto.saida;

    const auto json = Identifica(emulador, {"--json"});
    ASSERT_EQ(json.codigo, 0) << json.erros;
    const auto j = nlohmann::json::parse(json.saida);
    EXPECT_EQ(j["update_available"], false);
    EXPECT_FALSE(j.contains("offered_version")) << j;
    EXPECT_FALSE(j.contains("offered_date")) << j;
    EXPECT_NE(j.value("image_error", "").find("20001.bin não encontrado"), std::string::npos) << j;
  }
}

// Printers that are not identified: the tool says so and exits with 2.
TEST_P(IdentificaE2E, ImpressoraNaoIdentificada) {
  const std::vector<std::vector<std::string>> casos = {
      {"--tag", ":20004"},         {"--on", "model=silence"}, {"--on", "model.2=garbage"},
      {"--on", "version=silence"}, {"--on", "model.2=drop"},
  };
  for (const auto& extras : casos) {
    EmuladorDaVia emulador(GetParam(), extras);
    const auto r = Identifica(emulador, {"--json"});
    EXPECT_EQ(r.codigo, 2) << extras.back() << "\n" << r.saida;
    EXPECT_NE(r.erros.find("Impressora não identificada"), std::string::npos)
        << extras.back() << r.erros;
    EXPECT_TRUE(nlohmann::json::parse(r.saida).contains("error")) << r.saida;
  }
}

// In a fleet, a scripted answer with a printer's index is for that printer alone, and wins over
// the answer scripted for all of them; an index outside the fleet is refused.
TEST(EmuladorE2E, RespostaDeUmaImpressoraDaFrota) {
  PastaTemporaria pasta;
  auto frota = teste::EmuladorExterno::Tcp(
      pasta.caminho / "log.json",
      {"--on", "model=silence", "--on", "1:model=text::20001", "--on", "2:model=text::20002"}, 3);
  const struct {
    int codigo;
    std::string modelo;
  } esperado[] = {{2, ""}, {0, "ZQ417 L"}, {0, "ZQ417 H"}};
  const auto enderecos = frota.Enderecos();
  for (std::size_t i = 0; i < enderecos.size(); ++i) {
    const auto r = Zq417({"identify", "--json", "--tcp", enderecos[i]});
    EXPECT_EQ(r.codigo, esperado[i].codigo) << i << r.saida << r.erros;
    if (r.codigo == 0) {
      EXPECT_EQ(nlohmann::json::parse(r.saida)["model"], esperado[i].modelo) << i;
    }
  }

  for (const std::string indice : {"3", "-1", "x", ""}) {
    Processo p(
        {Programa("zq417-sim"), "--tcp", "0", "--count", "3", "--on", indice + ":model=silence"});
    EXPECT_NE(p.Espera(10s), 0) << indice;
    EXPECT_NE(p.Erros().find("no printer '" + indice + "' among 3"), std::string::npos)
        << p.Erros();
  }
}

INSTANTIATE_TEST_SUITE_P(Vias, IdentificaE2E, ::testing::Values(Via::Pty, Via::Tcp),
                         [](const auto& info) { return info.param == Via::Pty ? "Pty" : "Tcp"; });

TEST(LinhaDeComando, SemImpressoraOuComArgumentosErrados) {
  const int portaFechada = teste::PortaSemNinguem();
  const std::filesystem::path fifo =
      std::filesystem::temp_directory_path() / ("zq417-alvos-" + std::to_string(::getpid()));
  ::mkfifo(fifo.c_str(), 0600);
  const struct {
    std::vector<std::string> args;
    int codigo;
    std::string mensagem;
  } casos[] = {
      {{"identify", "--serial", "/dev/zq417-nao-existe"},
       2,
       "Erro ao abrir porta /dev/zq417-nao-existe.\n(/dev/zq417-nao-existe: a porta não existe"},
      {{"identify", "--serial", "/dev/null"}, 2, "não é uma porta serial"},
      // A targets file that is a FIFO would block the run for ever: refused at once.
      {{"update", "--targets", fifo.string()}, 64, "não é um arquivo comum"},
      {{"identify", "--tcp", "127.0.0.1:" + std::to_string(portaFechada)},
       2,
       "Erro de Conexão\r\nImpressora não encontrada!"},
      // Names are never looked up: refused before anything is sent.
      {{"identify", "--tcp", "impressora.local"}, 64, "endereço inválido: impressora.local"},
      {{"identify", "--tcp", "1.2.3.256"}, 64, "endereço inválido"},
      {{"identify", "--tcp", "127.0.0.1:porta"}, 64, "ENDEREÇO[:PORTA]"},
      {{"identify"}, 64, "--serial"},
      {{"identify", "--serial", "/dev/x", "--tcp", "127.0.0.1"},
       64,
       "--serial não pode ser usada com --tcp"},
      {{}, 64, "falta o comando"},
      {{"update", "--tcp", "127.0.0.1", "--jobs", "0"}, 64, "--jobs: o valor 0 é menor que 1"},
      {{"identify", "--tcp"}, 64, "--tcp precisa de um valor"},
      // What the user typed comes back short and with its control bytes shown, not obeyed.
      {{"identify", "--tcp", "\x1b[2J" + std::string(5000, 'A')},
       64,
       "endereço inválido: \\x1B[2JAAAA"},
  };
  for (const auto& c : casos) {
    const auto r = Zq417(c.args);
    EXPECT_EQ(r.codigo, c.codigo) << r.erros;
    EXPECT_NE((r.erros + r.saida).find(c.mensagem), std::string::npos) << r.erros << r.saida;
    // In Portuguese, and never raw control bytes nor megabytes back on the terminal.
    for (const char* ingles : {"is required", "excludes", "not in range", "Run with"})
      EXPECT_EQ(r.erros.find(ingles), std::string::npos) << r.erros;
    EXPECT_EQ(r.erros.find('\x1b'), std::string::npos);
    EXPECT_LT(r.erros.size(), 600u);
  }
  std::filesystem::remove(fifo);
}

// The ports of a device folder: those the window offers, and with --all every USB serial port
// with its device name, a generic adapter's marked as not offered.
TEST(LinhaDeComando, PortasDaPastaDeDispositivos) {
  PastaTemporaria dispositivos;
  for (const char* nome : {"ttyACM0", "ttyUSB0", "zq4170", "ttyS0", "console"})
    std::ofstream(dispositivos.caminho / nome).put('\n');
  PastaTemporaria vazia;
  const struct {
    const char* nome;
    std::filesystem::path pasta;
    std::vector<std::string> args;
    std::string saida, erros;
  } casos[] = {
      {"oferecidas",
       dispositivos.caminho,
       {"ports"},
       "ttyACM0\t" + (dispositivos.caminho / "ttyACM0").string() + "\nzq4170\t" +
           (dispositivos.caminho / "zq4170").string() + "\n",
       ""},
      {"todas",
       dispositivos.caminho,
       {"ports", "--all"},
       "ttyACM0\t/device/ttyACM0\toferecida\nttyUSB0\t/device/ttyUSB0\tnão oferecida\n"
       "zq4170\t/device/zq4170\toferecida\n",
       "Numa porta não oferecida, use: zq417 identify --serial PORTA\n"},
      {"nenhuma", vazia.caminho, {"ports", "--all"}, "", "Nenhuma porta serial encontrada.\n"},
  };
  const char* antes = std::getenv("ZQ417_DEV_DIR");
  const std::string guardado = antes ? antes : "";
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ::setenv("ZQ417_DEV_DIR", c.pasta.c_str(), 1);
    const auto r = Zq417(c.args);
    EXPECT_EQ(r.codigo, 0) << r.erros;
    EXPECT_EQ(r.saida, c.saida);
    EXPECT_EQ(r.erros, c.erros);
  }
  if (antes)
    ::setenv("ZQ417_DEV_DIR", guardado.c_str(), 1);
  else
    ::unsetenv("ZQ417_DEV_DIR");
}

}  // namespace
}  // namespace zq417
