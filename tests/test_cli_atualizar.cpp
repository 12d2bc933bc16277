// zq417 update against emulated printers, for real: the exit codes, the JSON, the images the
// printers received, a fleet where some fail, --verify.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "protocol/Catalogo.h"
#include "tests/apoio/EmuladorExterno.h"
#include "tests/apoio/Processo.h"
#include "tests/standin/ImagensSubstitutas.h"

namespace zq417 {
namespace {

using namespace std::chrono_literals;
using teste::EmuladorExterno;
using teste::Processo;
using teste::Programa;

class Atualiza : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta = std::filesystem::temp_directory_path() /
            ("zq417-upd-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(pasta);
    teste::GravaImagensSubstitutas(pasta / "firmware");
    ::setenv("ZQ417_FIRMWARE_DIR", (pasta / "firmware").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (pasta / "estado").c_str(), 1);
    imagem20001 = teste::GeraImagemSubstituta(*ModeloPorCodigo(20001));
  }
  void TearDown() override {
    ::unsetenv("ZQ417_FIRMWARE_DIR");
    ::setenv("XDG_STATE_HOME", ZQ417_ESTADO_TESTES, 1);
    std::filesystem::remove_all(pasta);
  }

  struct Execucao {
    int codigo;
    std::map<std::string, nlohmann::json> porAlvo;  // --json output by target
    std::string erros;
  };
  // The updater as the tests build it, its pacing on the network a tenth of the program's: these
  // tests check what the command line decides; the program itself keeps its pacing in the fault
  // table's real-time runs.
  Execucao Roda(std::vector<std::string> args) {
    args.insert(args.begin(), {Programa("zq417-ritmo-curto"), "update", "--json"});
    Processo p(args);
    Execucao e{p.Espera(120s), {}, ""};
    std::istringstream linhas(p.Saida());
    for (std::string linha; std::getline(linhas, linha);) {
      const auto j = nlohmann::json::parse(linha);
      e.porAlvo[j["target"]] = j;
    }
    e.erros = p.Erros();
    return e;
  }
  bool ImagemCerta(const std::vector<std::uint8_t>& recebida) const {
    return recebida.size() == 225u * 1024 &&
           std::equal(imagem20001.begin(), imagem20001.end(), recebida.begin()) &&
           std::all_of(recebida.begin() + imagem20001.size(), recebida.end(),
                       [](auto b) { return b == 0; });
  }

  std::filesystem::path pasta;
  std::vector<std::uint8_t> imagem20001;
};

// One printer's failure never stops another; the run exits with the most serious code.
TEST_F(Atualiza, FrotaComFalhas) {
  auto boas = EmuladorExterno::Tcp(pasta / "boas.json", {}, 3);
  auto recusa = EmuladorExterno::Tcp(pasta / "recusa.json", {"--on", "block.10=hex:1504"});
  auto cai = EmuladorExterno::Tcp(pasta / "cai.json", {"--on", "block.30=drop"});
  auto cala = EmuladorExterno::Tcp(pasta / "cala.json", {"--on", "block.5=silence"});
  std::vector<std::string> args{"--yes"};
  for (auto* e : {&boas, &recusa, &cai, &cala}) {
    const auto alvos = e->Alvos();
    args.insert(args.end(), alvos.begin(), alvos.end());
  }
  const auto r = Roda(args);

  EXPECT_EQ(r.codigo, 4) << r.erros;
  ASSERT_EQ(r.porAlvo.size(), 6u) << r.erros;
  for (int i = 0; i < 3; ++i) {
    const auto& j = r.porAlvo.at(boas.Enderecos()[i]);
    EXPECT_EQ(j["result"], "updated") << j;
    EXPECT_EQ(j["exit_code"], 0);
    EXPECT_EQ(j["model"], "ZQ417 L");
    EXPECT_EQ(j["old_version"], "03.10.00");
    EXPECT_EQ(j["old_date"], "01/02/2016");
    EXPECT_TRUE(ImagemCerta(boas.Recebida(i))) << "printer " << i;
  }
  const auto& j1 = r.porAlvo.at(recusa.Enderecos()[0]);
  EXPECT_EQ(j1["result"], "failed_in_update_mode");
  EXPECT_EQ(j1["message"], "Erro ao transferir arquivo [3].");
  EXPECT_EQ(j1["exit_code"], 4);
  const auto& j2 = r.porAlvo.at(cai.Enderecos()[0]);
  EXPECT_EQ(j2["result"], "failed_in_update_mode");
  EXPECT_EQ(j2["message"].get<std::string>().rfind("Conexão com a impressora perdida!", 0), 0u)
      << "a printer that hangs up is never a success, nor a silent one: " << j2;
  const auto& j3 = r.porAlvo.at(cala.Enderecos()[0]);
  EXPECT_EQ(j3["result"], "failed_in_update_mode");
  EXPECT_EQ(j3["message"], "Impressora não responde!");
  EXPECT_TRUE(recusa.Recebida(0).empty());
  EXPECT_TRUE(cai.Recebida(0).empty());
}

// --verify looks for the printer again after its update, over a serial port (the blocking
// runner) and over the network (the event loop).
TEST_F(Atualiza, ComVerificacao) {
  const std::vector<std::string> depois{"--after-version", "03.20.00", "--after-date",
                                        "04/10/2017 08:00:00"};
  for (const bool serial : {true, false}) {
    SCOPED_TRACE(serial ? "serial" : "rede");
    auto impressora = serial ? EmuladorExterno::Pty(pasta / "zq4170", depois)
                             : EmuladorExterno::Tcp(pasta / "rede.json", depois);
    std::vector<std::string> args{"--yes", "--verify"};
    const auto alvos = impressora.Alvos();
    args.insert(args.end(), alvos.begin(), alvos.end());
    const auto r = Roda(args);
    ASSERT_EQ(r.codigo, 0) << r.erros;
    const auto& j = r.porAlvo.begin()->second;
    EXPECT_EQ(j["result"], "updated");
    EXPECT_EQ(j["verified"], true);
    EXPECT_NE(j["message"].get<std::string>().find("Verificada: 03.20.00 (04/10/2017)."),
              std::string::npos)
        << j;
    EXPECT_TRUE(ImagemCerta(impressora.Recebida(0)));
    const auto tipos = impressora.Quadros();
    EXPECT_EQ(std::count(tipos.begin(), tipos.end(), "entry"), 1);
    EXPECT_EQ(std::count(tipos.begin(), tipos.end(), "block"), 225);
    // The history keeps the date the printer gave after its restart.
    std::ifstream historico(pasta / "estado" / "zq417" / "historico.jsonl");
    std::string linha, ultima;
    while (std::getline(historico, linha)) ultima = linha;
    ASSERT_FALSE(ultima.empty());
    const auto h = nlohmann::json::parse(ultima);
    EXPECT_EQ(h["result"], "updated");
    EXPECT_EQ(h["verified_date"], "04/10/2017");
    EXPECT_EQ(j["verified_date"], "04/10/2017");
  }
}

// With fewer descriptors than printers the run says so, serves as many at once as fit, and
// still brings every printer to its new image.
TEST_F(Atualiza, PoucosDescritores) {
  constexpr int Quantas = 6;
  auto frota = EmuladorExterno::Tcp(pasta / "frota.json", {}, Quantas);
  // 40 open files: the program's own and its reserve leave room for a few printers only.
  std::vector<std::string> args{"/usr/bin/prlimit", "--nofile=40:40", Programa("zq417-ritmo-curto"),
                                "update",           "--json",         "--yes"};
  const auto alvos = frota.Alvos();
  args.insert(args.end(), alvos.begin(), alvos.end());
  Processo p(args);
  const int codigo = p.Espera(120s);
  EXPECT_EQ(codigo, 0) << p.Erros();
  EXPECT_NE(p.Erros().find("só 40 arquivos abertos (ulimit -n)"), std::string::npos) << p.Erros();
  EXPECT_NE(p.Erros().find("esperam por descritores livres"), std::string::npos) << p.Erros();
  std::istringstream linhas(p.Saida());
  int atualizadas = 0;
  for (std::string linha; std::getline(linhas, linha);)
    atualizadas += nlohmann::json::parse(linha)["result"] == "updated" ? 1 : 0;
  EXPECT_EQ(atualizadas, Quantas) << p.Saida();
  for (int i = 0; i < Quantas; ++i) EXPECT_TRUE(ImagemCerta(frota.Recebida(i))) << "printer " << i;
  // Each printer's connection for its update settles, as one for a detection pass does, before
  // the version re-check (its second version query).
  const nlohmann::json registro = frota.Registro();
  for (int i = 0; i < Quantas; ++i) {
    SCOPED_TRACE(i);
    double reverificacao = -1;
    for (const auto& quadro : registro["packets"])
      if (quadro["printer"] == i && quadro["kind"] == "version_query" && quadro["n"] == 2)
        reverificacao = quadro["t_ms"].get<double>();
    ASSERT_GE(reverificacao, 0);
    double conexao = -1;
    for (const auto& t : registro["printers"][static_cast<std::size_t>(i)]["connections_ms"])
      if (t.get<double>() < reverificacao) conexao = t.get<double>();
    ASSERT_GE(conexao, 0);
    EXPECT_GE(reverificacao - conexao, 150) << "the link settles before the transfer";
  }
}

// A printer that drops the idle connection of its identification while the user is asked is
// connected to again for its update, which goes as on a fresh connection.
TEST_F(Atualiza, ConexaoOciosaDerrubadaEReaberta) {
  auto impressora = EmuladorExterno::Tcp(pasta / "ociosa.json", {"--hang-up", "version.1"});
  std::vector<std::string> args{"--yes"};
  const auto alvos = impressora.Alvos();
  args.insert(args.end(), alvos.begin(), alvos.end());
  const auto r = Roda(args);
  EXPECT_EQ(r.codigo, 0) << r.erros;
  ASSERT_EQ(r.porAlvo.size(), 1u) << r.erros;
  EXPECT_EQ(r.porAlvo.begin()->second["result"], "updated") << r.porAlvo.begin()->second;
  EXPECT_TRUE(ImagemCerta(impressora.Recebida(0)));
  const nlohmann::json registro = impressora.Registro();
  EXPECT_EQ(registro["printers"][0]["connections_ms"].size(), 2u);
}

// Refusals and failures before the printer enters update mode: it never hears the entry packet.
TEST_F(Atualiza, NadaEnviadoQuandoNaoDeve) {
  const struct {
    const char* nome;
    std::vector<std::string> emulador;
    std::vector<std::string> args;
    bool semImagem;
    int codigo;
    const char* resultado;
    const char* mensagem;
  } casos[] = {
      {"atualizada",
       {"--date", "04/10/2017 00:00:00"},
       {"--yes"},
       false,
       3,
       "up_to_date",
       "Impressora já possui versão atualizada"},
      {"desconhecida",
       {"--tag", ":20004"},
       {"--yes"},
       false,
       2,
       "not_identified",
       "Impressora não identificada."},
      {"sem confirmação", {}, {}, false, 5, "cancelled", "Atualização cancelada."},
      {"sem imagem", {}, {"--yes"}, true, 65, "image_error", "20001.bin"},
      {"reverificação calada",
       {"--on", "version.2=silence"},
       {"--yes"},
       false,
       5,
       "failed",
       "Tente novamente!"},
  };
  for (const auto& c : casos) {
    auto impressora =
        EmuladorExterno::Tcp(pasta / ("p" + std::to_string(&c - casos) + ".json"), c.emulador);
    if (c.semImagem) std::filesystem::remove(pasta / "firmware" / "20001.bin");
    std::vector<std::string> args = c.args;
    const auto alvos = impressora.Alvos();
    args.insert(args.end(), alvos.begin(), alvos.end());
    const auto r = Roda(args);
    EXPECT_EQ(r.codigo, c.codigo) << c.nome << r.erros;
    ASSERT_EQ(r.porAlvo.size(), 1u) << c.nome << r.erros;
    const auto& j = r.porAlvo.begin()->second;
    EXPECT_EQ(j["result"], c.resultado) << c.nome;
    EXPECT_NE(j["message"].get<std::string>().find(c.mensagem), std::string::npos) << c.nome << j;
    const auto tipos = impressora.Quadros();
    EXPECT_EQ(std::count(tipos.begin(), tipos.end(), "model_query"), 2) << c.nome;
    EXPECT_EQ(std::count(tipos.begin(), tipos.end(), "entry"), 0) << c.nome;
    teste::GravaImagensSubstitutas(pasta / "firmware");
  }
}

}  // namespace
}  // namespace zq417
