// What an orchestrator relies on, against emulated printers: update --check plans without sending
// anything past identification; every JSON object of every command is valid against the schema in
// docs/ (checked by python3-jsonschema); the history of updates after a fleet with failures, with
// two processes appending at once, and after a power cut that left its last line cut.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "common/Cripto.h"
#include "common/Versao.h"
#include "protocol/Catalogo.h"
#include "tests/apoio/Ambiente.h"
#include "tests/apoio/EmuladorExterno.h"
#include "tests/apoio/Esquema.h"
#include "tests/apoio/Processo.h"
#include "tests/standin/ImagensSubstitutas.h"

namespace zq417 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using teste::EmuladorExterno;
using teste::Processo;
using teste::Programa;

const std::vector<std::string> SoIdentificacao{"model_query", "model_query", "version_query"};
const std::vector<std::string> Atual{"--firmware-version", "03.20.00", "--date",
                                     "04/10/2017 08:00:00"};

using teste::Execucao;
using teste::Zq417;

std::map<std::string, nlohmann::json> PorAlvo(const std::vector<nlohmann::json>& objetos) {
  std::map<std::string, nlohmann::json> porAlvo;
  for (const auto& j : objetos) porAlvo[j["target"]] = j;
  return porAlvo;
}

class Contrato : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta_ = teste::PastaDoTeste("zq417-contrato");
    teste::GravaImagensSubstitutas(pasta_ / "firmware");
    teste::DefineAmbiente("ZQ417_FIRMWARE_DIR", pasta_ / "firmware");
    teste::DefineAmbiente("XDG_STATE_HOME", pasta_ / "estado");
  }
  void TearDown() override {
    teste::RemoveAmbiente("ZQ417_FIRMWARE_DIR");
    teste::DefineAmbiente("XDG_STATE_HOME", ZQ417_ESTADO_TESTES);
    fs::remove_all(pasta_);
  }

  fs::path Historico() const { return pasta_ / "estado" / "zq417" / "historico.jsonl"; }
  std::vector<std::string> LinhasDoHistorico() const {
    std::ifstream arquivo(Historico(), std::ios::binary);
    std::vector<std::string> linhas;
    for (std::string linha; std::getline(arquivo, linha);) linhas.push_back(linha);
    return linhas;
  }

  // Each object must be valid as its definition of the schema (a name starting with '!': must
  // not be), checked by a maintained validator. Fails the test with the validator's words.
  void Valida(const std::vector<std::pair<std::string, nlohmann::json>>& objetos) {
    teste::ValidaNoEsquema(objetos, pasta_ / "objetos.tsv");
  }

  fs::path pasta_;
};

// One printer up to date, one unreachable, one to update: the plan of each, the most serious code
// a plan can show, and nothing past identification reaches any printer. Then a printer on a serial
// port (the other runner) whose image is missing.
TEST_F(Contrato, PlanoSemEnviarNada) {
  auto atual = EmuladorExterno::Tcp(pasta_ / "atual.json", Atual);
  auto velha = EmuladorExterno::Tcp(pasta_ / "velha.json");
  const std::string fechado = teste::EnderecoSemNinguem();
  const std::vector<std::string> alvos{
      "--tcp", atual.Enderecos()[0], "--tcp", velha.Enderecos()[0], "--tcp", fechado};
  const auto comAlvos = [&](std::vector<std::string> args) {
    args.insert(args.end(), alvos.begin(), alvos.end());
    return args;
  };

  const Execucao texto = Zq417(comAlvos({"update", "--check"}));
  EXPECT_EQ(texto.codigo, 2) << texto.erros;
  EXPECT_NE(texto.saida.find(velha.Enderecos()[0] +
                             ": ZQ417 L 03.10.00 (01/02/2016): atualizaria de 03.10.00 "
                             "(01/02/2016) para 03.20.00 (04/10/2017)\n"),
            std::string::npos)
      << texto.saida;
  EXPECT_NE(texto.saida.find("Nada foi enviado às impressoras."), std::string::npos);

  const Execucao json = Zq417(comAlvos({"update", "--check", "--json", "--yes"}));
  EXPECT_EQ(json.codigo, 2) << json.erros;
  const auto plano = PorAlvo(json.Objetos());
  ASSERT_EQ(plano.size(), 3u) << json.saida;
  EXPECT_EQ(plano.at(atual.Enderecos()[0])["plan"], "current");
  EXPECT_EQ(plano.at(atual.Enderecos()[0])["exit_code"], 0);
  const auto& aAtualizar = plano.at(velha.Enderecos()[0]);
  EXPECT_EQ(aAtualizar["plan"], "update");
  EXPECT_EQ(aAtualizar["exit_code"], 0);
  EXPECT_EQ(aAtualizar["version"], "03.10.00");
  EXPECT_EQ(aAtualizar["image"]["version"], "03.20.00");
  EXPECT_EQ(aAtualizar["image"]["source"], "folder");
  EXPECT_EQ(aAtualizar["image"]["sha256"],
            Sha256Hex(teste::GeraImagemSubstituta(*ModeloPorCodigo(20001))));
  EXPECT_EQ(plano.at(fechado)["plan"], "not_found");
  EXPECT_EQ(plano.at(fechado)["exit_code"], 2);

  // Work to do and nothing in the way: 0, whether there is work or not.
  const Execucao semFalha =
      Zq417({"update", "--check", "--tcp", atual.Enderecos()[0], "--tcp", velha.Enderecos()[0]});
  EXPECT_EQ(semFalha.codigo, 0) << semFalha.erros;

  for (auto* e : {&atual, &velha}) {
    std::vector<std::string> esperado;
    for (int i = 0; i < 3; ++i)
      esperado.insert(esperado.end(), SoIdentificacao.begin(), SoIdentificacao.end());
    EXPECT_EQ(e->Quadros(), esperado);
  }
  EXPECT_FALSE(fs::exists(Historico())) << "a plan is not an update: nothing recorded";

  // On a serial port, with no image for the model: 65, and still nothing past identification.
  fs::remove(pasta_ / "firmware" / "20001.bin");
  auto serial = EmuladorExterno::Pty(pasta_ / "zq4170");
  const Execucao semImagem =
      Zq417({"update", "--check", "--json", "--serial", (pasta_ / "zq4170").string()});
  EXPECT_EQ(semImagem.codigo, 65) << semImagem.erros;
  const auto objetos = semImagem.Objetos();
  ASSERT_EQ(objetos.size(), 1u) << semImagem.saida;
  EXPECT_EQ(objetos[0]["plan"], "image_error");
  EXPECT_EQ(objetos[0]["exit_code"], 65);
  EXPECT_NE(objetos[0]["message"].get<std::string>().find("20001.bin"), std::string::npos);
  EXPECT_EQ(serial.Quadros(), SoIdentificacao);
}

// A fleet with a printer updated, one that falls silent mid-transfer, one up to date and one not
// reached: the progress events as they went, and each printer's line in the history, with the
// image it took; every object valid against the schema. history lists and filters them.
TEST_F(Contrato, FrotaComFalhaNoHistorico) {
  auto boa = EmuladorExterno::Tcp(pasta_ / "boa.json");
  auto cala = EmuladorExterno::Tcp(pasta_ / "cala.json", {"--on", "block.5=silence"});
  auto atual = EmuladorExterno::Tcp(pasta_ / "atual.json", Atual);
  const std::string fechado = teste::EnderecoSemNinguem();
  const std::string b = boa.Enderecos()[0], c = cala.Enderecos()[0], a = atual.Enderecos()[0];
  const Execucao r = Zq417({"update", "--yes", "--progress-json", "--progress-step", "50", "--tcp",
                            b, "--tcp", c, "--tcp", a, "--tcp", fechado});
  EXPECT_EQ(r.codigo, 4) << r.erros;
  EXPECT_EQ(r.erros.find("bloco "), std::string::npos) << "no text bars beside the events";

  std::vector<std::pair<std::string, nlohmann::json>> paraValidar;
  std::map<std::string, std::vector<std::string>> eventos;
  std::vector<nlohmann::json> relatorios;
  for (const auto& j : r.Objetos()) {
    if (j.contains("event")) {
      std::string e = j["event"];
      if (e == "block") e += " " + std::to_string(j["percent"].get<int>());
      if (e == "finished") e += " " + j["result"].get<std::string>();
      eventos[j["target"]].push_back(e);
      paraValidar.emplace_back("progress", j);
    } else {
      ASSERT_TRUE(eventos.size() >= 2u) << "the reports come after the events";
      relatorios.push_back(j);
      paraValidar.emplace_back("update", j);
    }
  }
  EXPECT_EQ(eventos[b], (std::vector<std::string>{"started", "entry", "block 0", "block 50",
                                                  "block 100", "finished updated"}));
  EXPECT_EQ(eventos[c], (std::vector<std::string>{"started", "entry", "block 0",
                                                  "finished failed_in_update_mode"}));
  EXPECT_EQ(eventos.size(), 2u) << "only the printers whose update began have events";
  EXPECT_EQ(relatorios.size(), 4u);
  EXPECT_EQ(PorAlvo(relatorios).at(b)["image"]["source"], "folder");

  // The history: a line per printer, whatever became of it.
  const auto linhas = LinhasDoHistorico();
  ASSERT_EQ(linhas.size(), 4u);
  std::vector<nlohmann::json> registros;
  for (const auto& linha : linhas) registros.push_back(nlohmann::json::parse(linha));
  const auto porAlvo = PorAlvo(registros);
  const std::string sha = Sha256Hex(teste::GeraImagemSubstituta(*ModeloPorCodigo(20001)));
  const struct {
    std::string alvo, resultado;
    int saida;
    bool emModo, comImagem;
  } esperado[] = {{b, "updated", 0, true, true},
                  {c, "failed_in_update_mode", 4, true, true},
                  {a, "up_to_date", 3, false, false},
                  {fechado, "not_found", 2, false, false}};
  for (const auto& e : esperado) {
    SCOPED_TRACE(e.alvo);
    const auto& h = porAlvo.at(e.alvo);
    EXPECT_EQ(h["schema"], 2);
    EXPECT_EQ(h["result"], e.resultado);
    EXPECT_EQ(h["exit_code"], e.saida);
    EXPECT_EQ(h["update_mode"], e.emModo);
    EXPECT_EQ(h["program"], "zq417");
    EXPECT_EQ(h["program_version"], std::string(VersaoPrograma));
    EXPECT_FALSE(h["host"].get<std::string>().empty());
    EXPECT_FALSE(h["user"].get<std::string>().empty());
    EXPECT_TRUE(std::regex_match(h["time"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    EXPECT_EQ(h["verified_date"], nullptr);
    if (e.comImagem) {
      EXPECT_EQ(h["image"]["sha256"], sha);
      EXPECT_EQ(h["image"]["version"], "03.20.00");
      EXPECT_EQ(h["image"]["date"], "04/10/2017");
      EXPECT_EQ(h["image"]["source"], "folder");
      EXPECT_EQ(h["old_version"], "03.10.00");
      EXPECT_GT(h["duration_s"].get<double>(), 1.0);
    } else {
      EXPECT_EQ(h["image"], nullptr);
    }
    paraValidar.emplace_back("history", h);
  }
  EXPECT_EQ(porAlvo.at(c)["message"], "Impressora não responde!");
  // What is not known is null, and what to do next is said where something is to be done.
  EXPECT_EQ(porAlvo.at(fechado)["model"], nullptr);
  EXPECT_EQ(porAlvo.at(fechado)["code"], nullptr);
  EXPECT_EQ(porAlvo.at(fechado)["old_version"], nullptr);
  EXPECT_NE(porAlvo.at(fechado)["next_step"].get<std::string>().find("Confira"), std::string::npos);
  EXPECT_NE(porAlvo.at(c)["next_step"].get<std::string>().find("desligue e ligue"),
            std::string::npos);
  EXPECT_EQ(porAlvo.at(b)["next_step"], nullptr);

  // zq417 history: the same lines; filtered by printer and by date.
  const Execucao lista = Zq417({"history", "--json"});
  EXPECT_EQ(lista.codigo, 0) << lista.erros;
  EXPECT_EQ(PorAlvo(lista.Objetos()), porAlvo);
  const auto ultimo = lista.Objetos().back()["time"].get<std::string>();
  for (std::size_t i = 1; i < lista.Objetos().size(); ++i)
    EXPECT_LE(lista.Objetos()[i - 1]["time"], lista.Objetos()[i]["time"]) << "newest last";
  const Execucao uma = Zq417({"history", "--json", "--printer", c});
  ASSERT_EQ(uma.Objetos().size(), 1u) << uma.saida;
  EXPECT_EQ(uma.Objetos()[0]["result"], "failed_in_update_mode");
  EXPECT_EQ(Zq417({"history", "--json", "--since", "2999-01-01"}).saida, "");
  EXPECT_EQ(Zq417({"history", "--json", "--since", ultimo.substr(0, 10)}).Objetos().size(), 4u);
  const Execucao dataErrada = Zq417({"history", "--since", "31/12/2025"});
  EXPECT_EQ(dataErrada.codigo, 64);
  EXPECT_NE(dataErrada.erros.find("AAAA-MM-DD"), std::string::npos) << dataErrada.erros;
  const Execucao emTexto = Zq417({"history"});
  EXPECT_NE(emTexto.saida.find(b + ": ZQ417 L 03.10.00 (01/02/2016) -> 03.20.00 (04/10/2017): "
                                   "atualizada em "),
            std::string::npos)
      << emTexto.saida;
  EXPECT_NE(
      emTexto.saida.find("imagem: pasta " + (pasta_ / "firmware").string() + ", SHA-256 " + sha),
      std::string::npos)
      << emTexto.saida;
  EXPECT_NE(emTexto.saida.find(c + ": ZQ417 L 03.10.00 (01/02/2016) -> 03.20.00 (04/10/2017): "
                                   "FALHOU em modo de atualização"),
            std::string::npos)
      << emTexto.saida;

  Valida(paraValidar);
}

// The objects of the other commands, each valid against its definition; and objects that break
// it are refused, so a validator that accepts everything is caught.
TEST_F(Contrato, EsquemaDeCadaComando) {
  std::vector<std::pair<std::string, nlohmann::json>> objetos;
  const auto junta = [&](const std::string& definicao, const Execucao& r) {
    EXPECT_FALSE(r.saida.empty()) << definicao << r.erros;
    for (const auto& j : r.Objetos()) objetos.emplace_back(definicao, j);
  };
  auto velha = EmuladorExterno::Tcp(pasta_ / "velha.json");
  junta("identify", Zq417({"identify", "--json", "--tcp", velha.Enderecos()[0]}));
  junta("error", Zq417({"identify", "--json", "--tcp", teste::EnderecoSemNinguem()}));
  junta("check", Zq417({"update", "--check", "--json", "--tcp", velha.Enderecos()[0], "--tcp",
                        teste::EnderecoSemNinguem()}));
  fs::remove(pasta_ / "firmware" / "20003.bin");  // a model without image: its reason and folders
  junta("firmware", Zq417({"firmware", "--json"}));

  const fs::path dev = pasta_ / "dev";
  fs::create_directories(dev);
  teste::DefineAmbiente("ZQ417_DEV_DIR", dev);
  fs::create_symlink("/dev/null", dev / "ttyACM0");
  {
    Processo portas({Programa("zq417"), "ports", "--watch", "--json"});
    const auto linha = portas.Linha(20s);
    ASSERT_TRUE(linha) << portas.Erros();
    objetos.emplace_back("port", nlohmann::json::parse(*linha));
    portas.Interrompe();
    EXPECT_EQ(portas.Espera(20s), 0);
  }
  teste::RemoveAmbiente("ZQ417_DEV_DIR");
  EXPECT_EQ(objetos.size(), 8u);

  // What a consumer must be able to refuse.
  const nlohmann::json relatorio = {{"target", "127.0.0.1:50000"},
                                    {"model", "ZQ417 L"},
                                    {"code", 20001},
                                    {"old_version", ""},
                                    {"old_date", ""},
                                    {"result", "updated"},
                                    {"message", ""},
                                    {"next_step", nullptr},
                                    {"duration_s", 1.0},
                                    {"resends", 0},
                                    {"restarts", 0},
                                    {"exit_code", 0},
                                    {"image", nullptr}};
  objetos.emplace_back("!update", relatorio);  // without "schema"
  nlohmann::json outraVersao = relatorio;
  outraVersao["schema"] = 1;
  objetos.emplace_back("!update", outraVersao);
  nlohmann::json valido = relatorio;
  valido["schema"] = 2;
  objetos.emplace_back("update", valido);
  // A message is one line.
  nlohmann::json duasLinhas = valido;
  duasLinhas["message"] = "Conexão com a impressora perdida!\r\nTente novamente!";
  objetos.emplace_back("!update", duasLinhas);
  objetos.emplace_back("!progress",
                       nlohmann::json{{"schema", 2}, {"event", "paused"}, {"target", "x"}});
  nlohmann::json plano = objetos[2].second;
  plano["plan"] = "maybe";
  objetos.emplace_back("!check", plano);
  Valida(objetos);
}

// Two runs at once, each recording a line per printer as it ends: every line whole, none lost.
TEST_F(Contrato, DuasExecucoesNoHistoricoAoMesmoTempo) {
  constexpr int Quantas = 60;
  auto frota = EmuladorExterno::Tcp(pasta_ / "frota.json", Atual, Quantas);
  const auto enderecos = frota.Enderecos();
  std::vector<std::unique_ptr<Processo>> execucoes;
  for (int metade = 0; metade < 2; ++metade) {
    std::vector<std::string> args{Programa("zq417"), "update", "--yes", "--json"};
    for (int i = metade; i < Quantas; i += 2)
      args.insert(args.end(), {"--tcp", enderecos[static_cast<std::size_t>(i)]});
    execucoes.push_back(std::make_unique<Processo>(args));
  }
  for (auto& e : execucoes) EXPECT_EQ(e->Espera(120s), 3) << e->Erros();

  std::set<std::string> alvos;
  for (const std::string& linha : LinhasDoHistorico()) {
    const auto j = nlohmann::json::parse(linha, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << "a line mixed with another: " << linha;
    EXPECT_EQ(j["result"], "up_to_date");
    alvos.insert(j["target"]);
  }
  EXPECT_EQ(alvos, std::set<std::string>(enderecos.begin(), enderecos.end()));
  EXPECT_EQ(LinhasDoHistorico().size(), static_cast<std::size_t>(Quantas));
}

// A power cut in the middle of a write left the last line cut: history skips it with a warning,
// and the next update still writes its own line whole, on a line of its own.
TEST_F(Contrato, UltimaLinhaCortada) {
  const std::string inteira =
      R"({"schema":1,"time":"2026-01-05T10:00:00Z","host":"loja","user":"tecnico","program":"zq417",)"
      R"("program_version":"1.0.0.2","target":"127.0.0.1:50000","model":"ZQ417 L","code":20001,)"
      R"("old_version":"03.10.00","old_date":"01/02/2016","image":null,"update_mode":false,)"
      R"("result":"up_to_date","exit_code":3,"message":"","duration_s":0,"resends":0,"restarts":0,)"
      R"("verified_date":null})";
  const std::string cortada = R"({"schema":1,"time":"2026-01-05T10:00:01Z","host":"lo)";
  fs::create_directories(Historico().parent_path());
  std::ofstream(Historico(), std::ios::binary) << inteira << '\n' << cortada;

  const Execucao antes = Zq417({"history", "--json"});
  EXPECT_EQ(antes.codigo, 0) << antes.erros;
  ASSERT_EQ(antes.Objetos().size(), 1u) << antes.saida;
  EXPECT_NE(antes.erros.find("Aviso: a última linha do histórico (2) está incompleta"),
            std::string::npos)
      << antes.erros;

  auto atual = EmuladorExterno::Tcp(pasta_ / "atual.json", Atual);
  EXPECT_EQ(Zq417({"update", "--yes", "--tcp", atual.Enderecos()[0]}).codigo, 3);
  const auto linhas = LinhasDoHistorico();
  ASSERT_EQ(linhas.size(), 3u);
  EXPECT_EQ(linhas[0], inteira);
  EXPECT_EQ(linhas[1], cortada) << "left as it was, for whoever looks into it";
  EXPECT_EQ(nlohmann::json::parse(linhas[2])["target"], atual.Enderecos()[0]);

  const Execucao depois = Zq417({"history", "--json"});
  EXPECT_EQ(depois.codigo, 0);
  ASSERT_EQ(depois.Objetos().size(), 2u) << depois.saida;
  EXPECT_EQ(depois.Objetos()[1]["target"], atual.Enderecos()[0]);
  EXPECT_NE(depois.erros.find("a linha 2 do histórico não é um registro legível"),
            std::string::npos)
      << depois.erros;
}

}  // namespace
}  // namespace zq417

namespace zq417 {
namespace {

// A model the program has no usable image for: its printer, old or up to date, is neither offered
// an update nor called up to date from the catalogue's figures alone; update and its plan both end
// in image_error (65), which no orchestrator takes for "nothing to do", and nothing goes past
// identification.
TEST_F(Contrato, SemImagemUtilizavelNemAtualNemOferecida) {
  fs::remove(pasta_ / "firmware" / "20001.bin");
  auto atual = EmuladorExterno::Tcp(pasta_ / "atual.json", Atual);
  auto velha = EmuladorExterno::Tcp(pasta_ / "velha.json");
  std::vector<std::pair<std::string, nlohmann::json>> paraValidar;
  for (const bool plano : {true, false}) {
    SCOPED_TRACE(plano ? "--check" : "update");
    std::vector<std::string> args{
        "update", "--yes", "--json", "--tcp", atual.Enderecos()[0], "--tcp", velha.Enderecos()[0]};
    if (plano) args.push_back("--check");
    const Execucao r = Zq417(args);
    EXPECT_EQ(r.codigo, 65) << r.erros;
    const auto objetos = r.Objetos();
    ASSERT_EQ(objetos.size(), 2u) << r.saida;
    for (const auto& j : objetos) {
      EXPECT_EQ(j[plano ? "plan" : "result"], "image_error") << j;
      EXPECT_EQ(j["exit_code"], 65);
      EXPECT_EQ(j["message"].get<std::string>().rfind(
                    "sem imagem utilizável: arquivo de firmware 20001.bin não encontrado", 0),
                0u)
          << j;
      paraValidar.emplace_back(plano ? "check" : "update", j);
    }
  }
  for (auto* e : {&atual, &velha}) {
    std::vector<std::string> esperado;
    for (int i = 0; i < 2; ++i)
      esperado.insert(esperado.end(), SoIdentificacao.begin(), SoIdentificacao.end());
    EXPECT_EQ(e->Quadros(), esperado);
  }
  Valida(paraValidar);
}

// A targets file's every bad line is told with the file's name and its line, on standard error
// and as an error object, before anything reaches any printer: an address that is none or can be
// no printer's, the same printer twice however written. A byte-order mark and Windows' line ends
// are no fault. An address is kept, recorded and looked up in its one written form.
TEST_F(Contrato, AlvosRuinsNadaEnviado) {
  auto atual = EmuladorExterno::Tcp(pasta_ / "atual.json", Atual);
  const std::string endereco = atual.Enderecos()[0];
  const std::string porta = endereco.substr(endereco.rfind(':') + 1);
  const std::string outraGrafia = "127.000.000.001:" + porta;
  const fs::path frota = pasta_ / "frota.txt";
  std::ofstream(frota, std::ios::binary) << "\xEF\xBB\xBF# loja 7\r\n"
                                         << endereco << "\r\n"
                                         << outraGrafia << "\r\n"
                                         << "0.0.0.0:" << porta << "\r\n"
                                         << "10.0.0.7\xC2\xA0\r\n";
  const Execucao ruim = Zq417({"update", "--yes", "--json", "--targets", frota.string()});
  EXPECT_EQ(ruim.codigo, 64) << ruim.erros;
  const auto erros = ruim.Objetos();
  ASSERT_EQ(erros.size(), 3u) << ruim.saida;
  const std::string f = frota.string();
  const struct {
    int linha;
    std::string mensagem;
  } esperados[] = {
      {3, f + ":3: a impressora " + endereco + " já foi dada na linha 2 de " + f +
              ": cada impressora uma vez só"},
      {4, f + ":4: 0.0.0.0 não é o endereço de uma impressora (0.0.0.0/8 não designa outro "
              "computador)"},
      {5, f + ":5: endereço inválido: 10.0.0.7\\u00A0 (use ENDEREÇO[:PORTA])"},
  };
  std::vector<std::pair<std::string, nlohmann::json>> paraValidar;
  for (std::size_t i = 0; i < erros.size(); ++i) {
    SCOPED_TRACE(esperados[i].linha);
    EXPECT_EQ(erros[i], (nlohmann::json{{"schema", 2},
                                        {"error", esperados[i].mensagem},
                                        {"file", f},
                                        {"line", esperados[i].linha}}));
    EXPECT_NE(ruim.erros.find(esperados[i].mensagem + "\n"), std::string::npos) << ruim.erros;
    paraValidar.emplace_back("error", erros[i]);
  }
  const Execucao repetida = Zq417({"update", "--yes", "--tcp", endereco, "--tcp", outraGrafia});
  EXPECT_EQ(repetida.codigo, 64);
  EXPECT_NE(
      repetida.erros.find("--tcp: a impressora " + endereco + " já foi dada em --tcp " + endereco),
      std::string::npos)
      << repetida.erros;
  EXPECT_TRUE(atual.QuadrosAteAgora().empty()) << "nothing is sent while a target is wrong";
  EXPECT_FALSE(fs::exists(Historico()));

  // The same printer once, written otherwise: updated (here, up to date) and recorded as itself.
  std::ofstream(frota, std::ios::binary) << "\xEF\xBB\xBF" << outraGrafia << "\r\n";
  const Execucao boa = Zq417({"update", "--yes", "--json", "--targets", frota.string()});
  EXPECT_EQ(boa.codigo, 3) << boa.erros;
  ASSERT_EQ(boa.Objetos().size(), 1u) << boa.saida;
  EXPECT_EQ(boa.Objetos()[0]["target"], endereco);
  EXPECT_EQ(boa.Objetos()[0]["history_error"], nullptr);
  paraValidar.emplace_back("update", boa.Objetos()[0]);
  for (const std::string& filtro : {endereco, outraGrafia}) {
    const Execucao achada = Zq417({"history", "--json", "--printer", filtro});
    ASSERT_EQ(achada.Objetos().size(), 1u) << filtro << achada.saida << achada.erros;
    EXPECT_EQ(achada.Objetos()[0]["target"], endereco);
  }
  Valida(paraValidar);
}

// The history as something outside may leave it: a FIFO in its place is refused, when listing and
// when writing, at once and saying so, and an update's outcome and its exit code stay as they are,
// its JSON telling the history's failure; a line nested far too deep is skipped with a warning; the
// file an update makes is this user's alone; with no folder to keep it in, listing says so.
TEST_F(Contrato, HistoricoDeFora) {
  auto atual = EmuladorExterno::Tcp(pasta_ / "atual.json", Atual);
  const std::vector<std::string> atualiza{"update", "--yes", "--json", "--tcp",
                                          atual.Enderecos()[0]};
  std::vector<std::pair<std::string, nlohmann::json>> paraValidar;

  fs::create_directories(Historico().parent_path());
  ASSERT_TRUE(teste::CriaFifo(Historico()));
  const Execucao lista = Zq417({"history"}, 20s);
  EXPECT_EQ(lista.codigo, 74) << lista.erros;
  EXPECT_NE(lista.erros.find("zq417: não foi possível ler o histórico " + Historico().string() +
                             ": não é um arquivo comum"),
            std::string::npos)
      << lista.erros;
  const Execucao semLinha = Zq417(atualiza, 60s);
  EXPECT_EQ(semLinha.codigo, 3) << semLinha.erros;
  ASSERT_EQ(semLinha.Objetos().size(), 1u) << semLinha.saida;
  const std::string erro = semLinha.Objetos()[0].value("history_error", "");
  EXPECT_NE(
      erro.find("não foi possível abrir " + Historico().string() + ": não é um arquivo comum"),
      std::string::npos)
      << semLinha.saida;
  EXPECT_NE(
      semLinha.erros.find("Aviso: não foi possível registrar a atualização no histórico: " + erro),
      std::string::npos)
      << semLinha.erros;
  paraValidar.emplace_back("update", semLinha.Objetos()[0]);
  fs::remove(Historico());

  // A line nested deeper than any record, beside a record: skipped, and said so.
  const Execucao primeira = Zq417(atualiza, 60s);
  EXPECT_EQ(primeira.codigo, 3) << primeira.erros;
  EXPECT_EQ((fs::status(Historico()).permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);
  std::ofstream(Historico(), std::ios::binary | std::ios::app)
      << std::string(30000, '[') << std::string(30000, ']') << "\n";
  const Execucao funda = Zq417({"history", "--json"});
  EXPECT_EQ(funda.codigo, 0) << funda.erros;
  EXPECT_EQ(funda.Objetos().size(), 1u) << funda.saida;
  EXPECT_NE(funda.erros.find("Aviso: a linha 2 do histórico não é um registro legível"),
            std::string::npos)
      << funda.erros;

  // Nowhere to keep it: said, with what to set.
  const char* casa = std::getenv("HOME");
  const std::string casaAntes = casa ? casa : "";
  teste::RemoveAmbiente("HOME");
  teste::RemoveAmbiente("XDG_STATE_HOME");
  const Execucao semPasta = Zq417({"history"});
  const Execucao semPastaUpdate = Zq417(atualiza, 60s);
  if (casa) teste::DefineAmbiente("HOME", casaAntes);
  EXPECT_EQ(semPasta.codigo, 74);
  EXPECT_NE(
      semPasta.erros.find("zq417: não há onde procurar o histórico: o sistema não indica uma pasta "
                          "para ele (defina HOME ou XDG_STATE_HOME"),
      std::string::npos)
      << semPasta.erros;
  EXPECT_EQ(semPastaUpdate.codigo, 3);
  ASSERT_EQ(semPastaUpdate.Objetos().size(), 1u);
  EXPECT_EQ(semPastaUpdate.Objetos()[0]["history_error"],
            "o sistema não indica uma pasta para o histórico");
  Valida(paraValidar);
}

}  // namespace
}  // namespace zq417
