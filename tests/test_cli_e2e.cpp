// The command line against the printer emulator, for real: a pseudo-terminal and loopback TCP.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "apoio/Processo.h"

namespace zq417 {
namespace {

using namespace std::chrono_literals;
using teste::Processo;
using teste::Programa;

enum class Via { Pty, Tcp };

// One emulated printer, started with extra arguments, and the target the command line is given.
class Emulador {
 public:
  Emulador(Via via, const std::vector<std::string>& extras) {
    static int contador = 0;
    pasta_ = std::filesystem::temp_directory_path() /
             ("zq417-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(contador++));
    std::filesystem::create_directories(pasta_);
    std::vector<std::string> args{Programa("zq417-sim"), "--log", (pasta_ / "log.json").string()};
    if (via == Via::Pty) {
      args.insert(args.end(), {"--pty", (pasta_ / "zq4170").string()});
    } else {
      args.insert(args.end(), {"--tcp", "0"});
    }
    args.insert(args.end(), extras.begin(), extras.end());
    processo_ = std::make_unique<Processo>(args);
    const auto linha = processo_->Linha(10s);
    if (!linha) throw std::runtime_error("emulator did not start: " + processo_->Erros());
    std::smatch m;
    if (via == Via::Tcp && std::regex_search(*linha, m, std::regex(R"(127\.0\.0\.1:(\d+))"))) {
      alvo_ = {"--tcp", "127.0.0.1:" + m[1].str()};
    } else {
      alvo_ = {"--serial", (pasta_ / "zq4170").string()};
    }
  }
  ~Emulador() { std::filesystem::remove_all(pasta_); }

  const std::vector<std::string>& Alvo() const { return alvo_; }

  // Ends the emulator and returns the packets it received, in order.
  nlohmann::json Pacotes() {
    processo_->Termina();
    std::ifstream log(pasta_ / "log.json");
    return nlohmann::json::parse(log)["packets"];
  }

 private:
  std::filesystem::path pasta_;
  std::unique_ptr<Processo> processo_;
  std::vector<std::string> alvo_;
};

struct Execucao {
  int codigo;
  std::string saida, erros;
};

Execucao Zq417(const std::vector<std::string>& args) {
  std::vector<std::string> tudo{Programa("zq417")};
  tudo.insert(tudo.end(), args.begin(), args.end());
  Processo p(tudo);
  const int codigo = p.Espera(30s);
  return {codigo, p.Saida(), p.Erros()};
}

Execucao Identifica(const Emulador& e, const std::vector<std::string>& extras = {}) {
  std::vector<std::string> args{"identify"};
  args.insert(args.end(), e.Alvo().begin(), e.Alvo().end());
  args.insert(args.end(), extras.begin(), extras.end());
  return Zq417(args);
}

class IdentificaE2E : public ::testing::TestWithParam<Via> {};

TEST_P(IdentificaE2E, MostraModeloVersaoDataEOferta) {
  Emulador emulador(GetParam(), {});
  const auto r = Identifica(emulador);
  ASSERT_EQ(r.codigo, 0) << r.erros;
  EXPECT_NE(r.saida.find("Modelo Detectado: ZQ417 L\n"), std::string::npos) << r.saida;
  EXPECT_NE(r.saida.find("Versão Detectada: 03.10.00 (01/02/2016)\n"), std::string::npos)
      << r.saida;
  EXPECT_NE(r.saida.find("Nova versão: 03.20.00 (04/10/2017)\n"), std::string::npos) << r.saida;

  // The model is asked twice, then the version once; nothing else goes to the printer.
  std::vector<std::string> tipos;
  for (const auto& p : emulador.Pacotes()) tipos.push_back(p["kind"]);
  EXPECT_EQ(tipos, (std::vector<std::string>{"model_query", "model_query", "version_query"}));
}

TEST_P(IdentificaE2E, JsonParaScripts) {
  Emulador emulador(GetParam(),
                    {"--tag", ":20003", "--version", "03.20.00", "--date", "04/10/2017 09:00:00"});
  const auto r = Identifica(emulador, {"--json"});
  ASSERT_EQ(r.codigo, 0) << r.erros;
  const auto json = nlohmann::json::parse(r.saida);
  EXPECT_EQ(json, (nlohmann::json{{"model", "ZQ417 ETH"},
                                  {"code", 20003},
                                  {"version", "03.20.00"},
                                  {"date", "04/10/2017"},
                                  {"update_available", false}}));
}

TEST_P(IdentificaE2E, ImpressoraAtualizadaNaoRecebeOferta) {
  Emulador emulador(GetParam(),
                    {"--tag", ":20002", "--version", "03.10.00", "--date", "05/10/2017 00:00:00"});
  const auto r = Identifica(emulador);
  ASSERT_EQ(r.codigo, 0) << r.erros;
  EXPECT_NE(r.saida.find("ZQ417 H"), std::string::npos) << r.saida;
  EXPECT_NE(r.saida.find("Impressora já possui versão atualizada\n"), std::string::npos) << r.saida;
}

// Printers that are not identified: the tool says so and exits with 2.
TEST_P(IdentificaE2E, ImpressoraNaoIdentificada) {
  const std::vector<std::vector<std::string>> casos = {
      {"--tag", ":20004"},         {"--on", "model=silence"}, {"--on", "model.2=garbage"},
      {"--on", "version=silence"}, {"--on", "model.2=drop"},
  };
  for (const auto& extras : casos) {
    Emulador emulador(GetParam(), extras);
    const auto r = Identifica(emulador, {"--json"});
    EXPECT_EQ(r.codigo, 2) << extras.back() << "\n" << r.saida;
    EXPECT_NE(r.erros.find("Impressora não identificada"), std::string::npos)
        << extras.back() << r.erros;
    EXPECT_TRUE(nlohmann::json::parse(r.saida).contains("error")) << r.saida;
  }
}

INSTANTIATE_TEST_SUITE_P(Vias, IdentificaE2E, ::testing::Values(Via::Pty, Via::Tcp),
                         [](const auto& info) { return info.param == Via::Pty ? "Pty" : "Tcp"; });

TEST(LinhaDeComando, SemImpressoraOuComArgumentosErrados) {
  const int portaFechada = [] {
    // A loopback port that was just free: nothing listens there.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tam = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &tam);
    ::close(fd);
    return static_cast<int>(ntohs(a.sin_port));
  }();
  const struct {
    std::vector<std::string> args;
    int codigo;
    const char* mensagem;
  } casos[] = {
      {{"identify", "--serial", "/dev/zq417-nao-existe"},
       2,
       "Erro ao abrir porta /dev/zq417-nao-existe."},
      {{"identify", "--tcp", "127.0.0.1:" + std::to_string(portaFechada)},
       2,
       "Erro de Conexão\r\nImpressora não encontrada!"},
      {{"identify", "--tcp", "impressora.local"}, 2, "Impressora não encontrada!"},
      {{"identify", "--tcp", "127.0.0.1:porta"}, 64, "ENDEREÇO[:PORTA]"},
      {{"identify"}, 64, "--serial"},
      {{"identify", "--serial", "/dev/x", "--tcp", "127.0.0.1"}, 64, "excludes"},
      {{}, 64, "subcommand"},
  };
  for (const auto& c : casos) {
    const auto r = Zq417(c.args);
    EXPECT_EQ(r.codigo, c.codigo) << r.erros;
    EXPECT_NE((r.erros + r.saida).find(c.mensagem), std::string::npos) << r.erros << r.saida;
  }
}

}  // namespace
}  // namespace zq417
