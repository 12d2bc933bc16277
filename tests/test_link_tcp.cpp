// The network side of the link over loopback TCP: a read gathers the whole reply it expects, from
// as many pieces as it comes in and within its bound, and hands over that reply alone; a purge
// drops what nobody read; a printer that hangs up, or a receive that fails, is a lost connection,
// never an empty read.
#include <gtest/gtest.h>

#include <thread>

#include "driver/CondutorBloqueante.h"
#include "link/ConexaoRede.h"
#include "link/PrinterLink.h"
#include "protocol/Leitura.h"
#include "tests/apoio/PortaFalsa.h"
#include "tests/apoio/ServidorTcp.h"

namespace zq417 {
namespace {

using namespace std::chrono_literals;
using teste::Bytes;
using teste::BytesDe;
using Clock = std::chrono::steady_clock;
using Estado = RespostaRede::Estado;

class LinkTcp : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string erro;
    auto conexao = ConectaTcp("127.0.0.1", servidor.Porta(), 2s, &erro);
    ASSERT_TRUE(conexao) << erro;
    servidor.Aceita();
    link.UsaConexao(std::move(conexao));
    ASSERT_TRUE(link.ModoRede());
    destino.fill(0xEE);
  }
  void TearDown() override {
    if (impressora.joinable()) impressora.join();
  }
  // The printer writes `pecas` from a thread of its own, `intervalo` apart.
  void Escreve(std::vector<Bytes> pecas, std::chrono::milliseconds intervalo) {
    impressora = std::thread([this, pecas = std::move(pecas), intervalo] {
      for (std::size_t i = 0; i < pecas.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(intervalo);
        servidor.Envia(pecas[i]);
      }
    });
  }
  RespostaRede Le(const Leitura& leitura) { return leitor.Le(leitura, RelogioReal(), destino); }
  Bytes Recebida(const RespostaRede& r) const {
    return Bytes(destino.begin(), destino.begin() + r.tamanho);
  }
  bool Intacto(int desde) const {
    return std::all_of(destino.begin() + desde, destino.end(), [](auto b) { return b == 0xEE; });
  }

  teste::ServidorTcp servidor;
  PrinterLink link;
  LeitorRede leitor{link};
  AreaResposta destino{};
  std::thread impressora;
};

// A reply in pieces some time apart, or with more bytes than the reply, is handed over whole and
// alone; a line end ends a text sooner.
TEST_F(LinkTcp, RespostaEmPedacosChegaInteira) {
  const struct {
    const char* nome;
    Leitura leitura;
    std::vector<Bytes> pecas;
    Bytes resposta;
  } casos[] = {
      {"código em dois", Leitura::Codigo(2s), {{0x15}, {0x04}}, {0x15, 0x04}},
      {"código e mais", Leitura::Codigo(2s), {{0x06, 0x00, 0x15, 0x02}}, {0x06, 0x00}},
      {"texto em três",
       Leitura::Texto(31, 2s),
       {BytesDe(":03.10"), BytesDe(".00 - 01/02/2016"), BytesDe(" 10:20:30")},
       BytesDe(":03.10.00 - 01/02/2016 10:20:30")},
      {"texto até o fim da linha",
       Leitura::Texto(31, 2s),
       {BytesDe(":03.10.00 - 01/"), BytesDe("02/2016\r\n")},
       BytesDe(":03.10.00 - 01/02/2016")},
      {"pronto partido no meio",
       Leitura::Pronto(2s),
       {BytesDe("DEAD"), BytesDe("BEEFzz")},
       BytesDe("DEADBEEF")},
      // Only at the very start of a reply: what cannot begin the ready text is a reply of its own,
      // and not one that is the ready text.
      {"pronto a partir do byte 2",
       Leitura::Pronto(2s),
       {BytesDe("xyDEAD"), BytesDe("BEEFzz")},
       BytesDe("xyDEAD")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    destino.fill(0xEE);
    Escreve(c.pecas, 60ms);
    const RespostaRede r = Le(c.leitura);
    impressora.join();
    ASSERT_EQ(r.estado, Estado::Inteira);
    EXPECT_EQ(Recebida(r), c.resposta);
    EXPECT_TRUE(Intacto(r.tamanho)) << "nothing but the reply reaches the reply area";
    // What came with it and is not part of it is the next read's, until a purge drops it.
    leitor.Limpa();
    EXPECT_EQ(Le(Leitura::Codigo(100ms)).estado, Estado::NadaVeio);
  }
}

// What came after a whole reply is where the next read starts, when no packet goes between: the
// ready text in the same segment as the entry's answer is not lost, and a text's line end is not
// taken for the start of the next reply.
TEST_F(LinkTcp, OQueVemDepoisDaRespostaEDaLeituraSeguinte) {
  Bytes junto = BytesDe(":03.10.00\r\n");
  junto.insert(junto.end(), {0x06, 0x00});
  const Bytes pronto = BytesDe("DEADBEEF");
  junto.insert(junto.end(), pronto.begin(), pronto.end());
  servidor.Envia(junto);
  RespostaRede r = Le(Leitura::Texto(31, 2s));
  ASSERT_EQ(r.estado, Estado::Inteira);
  EXPECT_EQ(Recebida(r), BytesDe(":03.10.00"));
  r = Le(Leitura::Codigo(2s));
  ASSERT_EQ(r.estado, Estado::Inteira);
  EXPECT_EQ(Recebida(r), (Bytes{0x06, 0x00}));
  r = Le(Leitura::Pronto(100ms));
  ASSERT_EQ(r.estado, Estado::Inteira);
  EXPECT_EQ(Recebida(r), pronto);
  EXPECT_EQ(Le(Leitura::Codigo(100ms)).estado, Estado::NadaVeio);
}

// Silence, or a reply left half-way, is no reply once the bound has passed; the connection stays,
// and a reply that comes later is read.
TEST_F(LinkTcp, NadaInteiroDentroDoLimiteNaoEResposta) {
  const auto inicio = Clock::now();
  EXPECT_EQ(Le(Leitura::Codigo(300ms)).estado, Estado::NadaVeio);
  // Not given up before the bound; a virtual machine's timer may fire a fraction of a millisecond
  // early by its own clock.
  EXPECT_GE(Clock::now() - inicio, 299ms);
  EXPECT_TRUE(Intacto(0));

  servidor.Envia({0x06});
  EXPECT_EQ(Le(Leitura::Codigo(300ms)).estado, Estado::NadaVeio) << "half a code is none";
  EXPECT_TRUE(Intacto(0));

  servidor.Envia({0x15, 0x02});
  const RespostaRede r = Le(Leitura::Codigo(2s));
  ASSERT_EQ(r.estado, Estado::Inteira);
  EXPECT_EQ(Recebida(r), (Bytes{0x15, 0x02}));
  EXPECT_TRUE(link.RedeAberta());
}

// A late reply is waited for as long as the read's bound says.
TEST_F(LinkTcp, RespostaAtrasadaDentroDoLimite) {
  Escreve({{0x06}, {0x00}}, 1500ms);
  const RespostaRede r = Le(Leitura::Codigo(5s));
  ASSERT_EQ(r.estado, Estado::Inteira);
  EXPECT_EQ(Recebida(r), (Bytes{0x06, 0x00}));
}

TEST_F(LinkTcp, LimpaPortaDescartaOQueNinguemLeu) {
  servidor.Envia({0x06, 0x00});
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(link.LimpaPorta(), 1);
  EXPECT_EQ(Le(Leitura::Codigo(200ms)).estado, Estado::NadaVeio);
  servidor.Envia({0x15, 0x04});
  const RespostaRede r = Le(Leitura::Codigo(2s));
  ASSERT_EQ(r.estado, Estado::Inteira);
  EXPECT_EQ(Recebida(r), (Bytes{0x15, 0x04}));
}

// The printer hangs up (FIN) or the connection breaks (RST): the connection is lost, at once and
// for every later read, with words that say so; a reply it gave before is still read first.
TEST_F(LinkTcp, ConexaoQueCaiNaoPassaPorLeituraVazia) {
  servidor.Envia({0x06, 0x00});
  servidor.FechaCliente();
  RespostaRede r = Le(Leitura::Codigo(2s));
  ASSERT_EQ(r.estado, Estado::Inteira);
  // Bounds no busy machine comes near: a read that waited for one would show it, whatever the
  // load.
  const auto inicio = Clock::now();
  r = Le(Leitura::Codigo(60s));
  EXPECT_EQ(r.estado, Estado::ConexaoPerdida);
  EXPECT_NE(r.motivo.find("encerrada"), std::string::npos) << r.motivo;
  EXPECT_EQ(Le(Leitura::Codigo(60s)).estado, Estado::ConexaoPerdida);
  EXPECT_LT(Clock::now() - inicio, 60s) << "no wait on a closed connection";
  EXPECT_FALSE(link.RedeAberta());
  EXPECT_EQ(link.LimpaPorta(), 1);
}

TEST_F(LinkTcp, ErroDeRecepcaoEConexaoPerdida) {
  servidor.Reinicia();
  const RespostaRede r = Le(Leitura::Codigo(2s));
  EXPECT_EQ(r.estado, Estado::ConexaoPerdida);
  // The system's error on Linux; Winsock under Wine reads a reset as the end of the stream.
  EXPECT_TRUE(r.motivo.find("on API 'recv'") != std::string::npos ||
              r.motivo == "a conexão com a impressora foi encerrada")
      << r.motivo;
  EXPECT_FALSE(link.RedeAberta());
  const Bytes consulta{0x1B, 0xC3};
  EXPECT_EQ(link.EnviaDados(consulta.data(), 2), 1) << "a closed connection sends nothing, quietly";
  EXPECT_EQ(Le(Leitura::Codigo(2s)).motivo, r.motivo) << "the first error stays the reason";
}

// The purge finds a connection the printer closed while nobody was reading.
TEST_F(LinkTcp, LimpaPortaAchaAConexaoFechada) {
  servidor.FechaCliente();
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(link.RedeAberta());
  EXPECT_EQ(link.LimpaPorta(), 1);
  EXPECT_FALSE(link.RedeAberta());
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

TEST_F(LinkTcp, CadaQuadroSaiInteiro) {
  Bytes bloco(1028, 0x5A);
  EXPECT_EQ(link.EnviaDados(bloco.data(), 1028), 1);
  EXPECT_EQ(servidor.Recebe(1028, 2s), bloco);
}

TEST_F(LinkTcp, InterrupcaoAcordaUmaLeituraBloqueada) {
  RespostaRede r;
  // A bound far beyond the test's time-out: only the interruption can end this read.
  std::thread leitor([&] { r = Le(Leitura::Codigo(std::chrono::hours(1))); });
  std::this_thread::sleep_for(50ms);
  link.InterrompeRede();
  leitor.join();
  EXPECT_EQ(r.estado, Estado::ConexaoPerdida);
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
    EXPECT_FALSE(ConectaTcp(c.endereco, c.porta, 1s, &erro)) << c.endereco;
    EXPECT_NE(erro.find(c.motivo), std::string::npos) << c.endereco << ": " << erro;
  }
}

// The address is read by the one rule the command line reads it with: four decimal numbers of up to
// three digits, a leading zero being no octal.
TEST(ConexaoTcp, EnderecoLidoComoALinhaDeComandoLe) {
  teste::ServidorTcp servidor;
  std::string erro;
  auto conexao = ConectaTcp("127.000.000.001", servidor.Porta(), 2s, &erro);
  ASSERT_TRUE(conexao) << erro;
  servidor.Aceita();
  EXPECT_TRUE(conexao->Conectada());
}

}  // namespace
}  // namespace zq417
