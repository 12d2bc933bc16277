// The network side of the link over loopback TCP.
#include <gtest/gtest.h>

#include <thread>

#include "link/ConexaoRede.h"
#include "link/PrinterLink.h"
#include "tests/apoio/PortaFalsa.h"
#include "tests/apoio/ServidorTcp.h"

namespace zq417 {
namespace {

using namespace std::chrono_literals;
using teste::Bytes;

class LinkTcp : public ::testing::Test {
 protected:
  void Conecta(std::chrono::milliseconds limiteRecepcao) {
    std::string erro;
    auto conexao = ConectaTcp("127.0.0.1", servidor.Porta(), 2s, limiteRecepcao, &erro);
    ASSERT_TRUE(conexao) << erro;
    servidor.Aceita();
    link.UsaConexao(std::move(conexao));
    ASSERT_TRUE(link.ModoRede());
    destino.fill(0xEE);
  }
  void SetUp() override { Conecta(300ms); }
  bool Intacto(int desde) {
    return std::all_of(destino.begin() + desde, destino.end(), [](auto b) { return b == 0xEE; });
  }

  teste::ServidorTcp servidor;
  PrinterLink link;
  AreaResposta destino{};
};

TEST_F(LinkTcp, RespostaCurtaTrazOsCemBytesDaAreaDeRecepcao) {
  Bytes primeira(100);
  for (int i = 0; i < 100; ++i) primeira[i] = static_cast<std::uint8_t>(i + 1);
  servidor.Envia(primeira);
  ASSERT_EQ(link.LeResposta(destino), 1);
  EXPECT_TRUE(std::equal(primeira.begin(), primeira.end(), destino.begin()));

  destino.fill(0xEE);
  servidor.Envia({0x06, 0x00});
  ASSERT_EQ(link.LeResposta(destino), 1);
  EXPECT_EQ(destino[0], 0x06);
  EXPECT_EQ(destino[1], 0x00);
  EXPECT_TRUE(std::equal(primeira.begin() + 2, primeira.end(), destino.begin() + 2));
  EXPECT_TRUE(Intacto(100));
}

TEST_F(LinkTcp, DuasRespostasJuntasVemNumaLeitura) {
  servidor.Envia({0x15, 0x02});
  servidor.Envia({0x06, 0x00});
  std::this_thread::sleep_for(20ms);
  ASSERT_EQ(link.LeResposta(destino), 1);
  EXPECT_EQ(Bytes(destino.begin(), destino.begin() + 4), (Bytes{0x15, 0x02, 0x06, 0x00}));
  destino.fill(0xEE);
  EXPECT_EQ(link.LeResposta(destino), 0) << "the next read waits for new data";
  EXPECT_TRUE(Intacto(0));
}

TEST_F(LinkTcp, MaisDeCemBytesFicamParaAProximaLeitura) {
  Bytes longa(150);
  for (int i = 0; i < 150; ++i) longa[i] = static_cast<std::uint8_t>(i);
  servidor.Envia(longa);
  std::this_thread::sleep_for(20ms);
  ASSERT_EQ(link.LeResposta(destino), 1);
  EXPECT_TRUE(std::equal(longa.begin(), longa.begin() + 100, destino.begin()));
  ASSERT_EQ(link.LeResposta(destino), 1);
  EXPECT_TRUE(std::equal(longa.begin() + 100, longa.end(), destino.begin()));
}

TEST_F(LinkTcp, SilencioAlemDoLimiteNaoEResposta) {
  EXPECT_EQ(link.LeResposta(destino), 0);
  EXPECT_TRUE(Intacto(0));
  // A late answer is still read: running out of time does not drop the connection.
  servidor.Envia({0x06, 0x00});
  EXPECT_EQ(link.LeResposta(destino), 1);
  EXPECT_EQ(destino[0], 0x06);
}

TEST_F(LinkTcp, ImpressoraQueDesligaNaoPassaPorResposta) {
  servidor.Envia(Bytes(100, 0x06));
  ASSERT_EQ(link.LeResposta(destino), 1);
  destino.fill(0xEE);
  servidor.FechaCliente();
  EXPECT_EQ(link.LeResposta(destino), 0);
  EXPECT_EQ(link.LeResposta(destino), 0);
  EXPECT_TRUE(Intacto(0)) << "no stale bytes copied";
  const Bytes consulta{0x1B, 0xC3};
  EXPECT_EQ(link.EnviaDados(consulta.data(), 2), 1) << "a closed connection sends nothing, quietly";
}

TEST_F(LinkTcp, ErroDeRecepcaoFechaAConexao) {
  servidor.Reinicia();
  EXPECT_EQ(link.LeResposta(destino), 0);
  EXPECT_TRUE(Intacto(0));
  const Bytes consulta{0x1B, 0xC3};
  EXPECT_EQ(link.EnviaDados(consulta.data(), 2), 1);
  EXPECT_EQ(link.LeResposta(destino), 0);
}

TEST_F(LinkTcp, ErroDeEnvioSobeAoChamador) {
  servidor.Reinicia();
  std::this_thread::sleep_for(20ms);  // let the reset arrive
  const Bytes consulta{0x1B, 0xC3};
  try {
    link.EnviaDados(consulta.data(), 2);
    ADD_FAILURE() << "a send on a reset connection must raise";
  } catch (const ErroSocket& e) {
    EXPECT_NE(std::string(e.what()).find("on API 'send'"), std::string::npos) << e.what();
  }
  EXPECT_EQ(link.EnviaDados(consulta.data(), 2), 1)
      << "closed after the error: nothing raised again";
}

TEST_F(LinkTcp, LimpaPortaNaoDescartaNada) {
  servidor.Envia({0x06, 0x00});
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(link.LimpaPorta(), 1);
  EXPECT_EQ(link.LeResposta(destino), 1);
  EXPECT_EQ(destino[0], 0x06);
}

TEST_F(LinkTcp, CadaPacoteSaiInteiro) {
  Bytes bloco(1028, 0x5A);
  EXPECT_EQ(link.EnviaDados(bloco.data(), 1028), 1);
  EXPECT_EQ(servidor.Recebe(1028, 2s), bloco);
}

TEST_F(LinkTcp, InterrupcaoAcordaUmaLeituraBloqueada) {
  PrinterLink espera;
  teste::ServidorTcp outro;
  // A receive limit far beyond the test's time-out: only the interruption can end this read.
  auto conexao = ConectaTcp("127.0.0.1", outro.Porta(), 2s, std::chrono::hours(1));
  ASSERT_TRUE(conexao);
  outro.Aceita();
  espera.UsaConexao(std::move(conexao));
  int resultado = -1;
  std::thread leitor([&] { resultado = espera.LeResposta(espera.BufResposta); });
  std::this_thread::sleep_for(50ms);
  espera.InterrompeRede();
  leitor.join();
  EXPECT_EQ(resultado, 0);
}

TEST(ConexaoTcp, EnderecoRuimOuRecusaNaoConecta) {
  const int portaFechada = [] {
    teste::ServidorTcp efemero;
    return efemero.Porta();
  }();
  const struct {
    const char* endereco;
    int porta;
    const char* motivo;
  } casos[] = {
      {"", 50000, "inválido"},
      {"localhost", 50000, "inválido"},  // names are never looked up
      {"127.1", 50000, "inválido"},
      {"1.2.3.256", 50000, "inválido"},
      {" 127.0.0.1", 50000, "inválido"},
      {"127.0.0.1.", 50000, "inválido"},
      {"127.0.0.1", 0, "porta"},
      {"127.0.0.1", 70000, "porta"},
      {"127.0.0.1", portaFechada, "conexão recusada"},
  };
  for (const auto& c : casos) {
    std::string erro;
    EXPECT_FALSE(ConectaTcp(c.endereco, c.porta, 1s, 1s, &erro)) << c.endereco;
    EXPECT_NE(erro.find(c.motivo), std::string::npos) << c.endereco << ": " << erro;
  }
}

// The address is read by the one rule the command line reads it with: four decimal numbers of up to
// three digits, a leading zero being no octal.
TEST(ConexaoTcp, EnderecoLidoComoALinhaDeComandoLe) {
  teste::ServidorTcp servidor;
  std::string erro;
  auto conexao = ConectaTcp("127.000.000.001", servidor.Porta(), 2s, 1s, &erro);
  ASSERT_TRUE(conexao) << erro;
  servidor.Aceita();
  EXPECT_TRUE(conexao->Conectada());
}

}  // namespace
}  // namespace zq417
