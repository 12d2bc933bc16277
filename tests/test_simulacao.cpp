// The simulated network the virtual-time tests stand on (simulacao/), tried against what it stands
// for: its clock runs what is due in order and stops where it is told; a serial line's read ends
// 30 ms after the last byte, a reply whose pieces come further apart is two replies, a pulled cable
// fails reads and writes; a TCP connection waits for bytes to its bound and tells an orderly close
// from a broken one; a connection attempt is refused at once or given up at its bound, through both
// drivers; and one seed gives one run, byte for byte and microsecond for microsecond.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/CondutorBloqueante.h"
#include "link/ConexaoRede.h"
#include "link/PrinterLink.h"
#include "protocol/Catalogo.h"
#include "protocol/Quadros.h"
#include "simulacao/LacoVirtual.h"
#include "simulacao/RedeSimulada.h"
#include "simulacao/RedeVirtual.h"
#include "tests/apoio/VisitaVirtual.h"
#include "tests/standin/ImagensSubstitutas.h"

namespace zq417 {
namespace {

using namespace std::chrono_literals;
using simulacao::Instante;
using simulacao::LacoVirtual;
using simulacao::Perturbacoes;
using simulacao::Prazo;
using simulacao::RedeSimulada;
using std::chrono::milliseconds;
using Bytes = std::vector<std::uint8_t>;

TEST(LacoVirtual, RodaOQueVenceEmOrdemEParaOndeMandam) {
  LacoVirtual laco;
  const Instante t0 = laco.Agora();
  std::vector<std::string> feitos;
  std::vector<Instante> quando;
  const auto anota = [&](const char* nome) {
    return [&, nome] {
      feitos.push_back(nome);
      quando.push_back(laco.Agora());
    };
  };
  Prazo a(laco, anota("a")), b(laco, anota("b")), c(laco, anota("c")), d(laco, anota("d"));
  a.Marca(t0 + 30ms);
  b.Marca(t0 + 10ms);
  c.Marca(t0 + 30ms);  // due with a: after it, as it was marked after it
  d.Marca(t0 + 5ms);
  d.Marca(t0 + 40ms);  // marked again: only the later time counts
  b.Desmarca();
  b.Marca(t0 + 20ms);
  laco.AvancaAte(t0 + 35ms);
  EXPECT_EQ(feitos, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(quando, (std::vector<Instante>{t0 + 20ms, t0 + 30ms, t0 + 30ms}));
  EXPECT_EQ(laco.Agora(), t0 + 35ms);
  ASSERT_TRUE(laco.ProximoPrazo());
  EXPECT_EQ(*laco.ProximoPrazo(), t0 + 40ms);

  // A wait ends at the instant what it waits for holds, or at its bound.
  EXPECT_TRUE(simulacao::EsperaAte(laco, t0 + 100ms, [&] { return feitos.size() == 4; }));
  EXPECT_EQ(laco.Agora(), t0 + 40ms);
  EXPECT_FALSE(simulacao::EsperaAte(laco, t0 + 100ms, [] { return false; }));
  EXPECT_EQ(laco.Agora(), t0 + 100ms);
  // A time already past is due now.
  a.Marca(t0);
  EXPECT_TRUE(laco.AvancaUm());
  EXPECT_EQ(quando.back(), t0 + 100ms);
  EXPECT_FALSE(laco.AvancaUm());
}

// One printer behind a serial line, the wire's own faults set by the test.
struct Serial {
  explicit Serial(std::vector<std::string> roteiro, const Perturbacoes& p = Perturbacoes::Nenhuma(),
                  std::uint64_t semente = 1)
      : rede(laco, semente) {
    EXPECT_EQ(teste::ConfiguraComo(config, roteiro), "");
    rede.perturbacoes = p;
    rede.PoeNaSerial(0, "/dev/ttyACM0", config);
    link = std::make_unique<PrinterLink>(rede.AbridorSerial());
    EXPECT_EQ(link->AbrePorta("/dev/ttyACM0", 9600), 1);
  }
  // Writes the model query and reads one reply: its text, and how long the read took.
  std::pair<std::string, milliseconds> PerguntaModelo(bool escreve = true) {
    if (escreve) link->EnviaQuadro(ConsultaModelo);
    const Instante antes = laco.Agora();
    const int n = link->LeResposta(link->BufResposta);
    const auto duracao = std::chrono::duration_cast<milliseconds>(laco.Agora() - antes);
    return {std::string(link->BufResposta.begin(), link->BufResposta.begin() + std::max(n, 0)),
            duracao};
  }
  LacoVirtual laco;
  sim::ConfigImpressora config;
  RedeSimulada rede;
  std::unique_ptr<PrinterLink> link;
};

TEST(LinhaSerialSimulada, RespostaTerminaTrintaMsDepoisDoUltimoByte) {
  // The answer is there before the read: the read takes it and then waits out the line's quiet.
  {
    Serial s({});
    s.laco.AvancaAte(s.laco.Agora() + 1ms);
    EXPECT_EQ(s.PerguntaModelo(), std::make_pair(std::string(":20001"), milliseconds(30)));
  }
  // In pieces 20 ms apart: one reply, whole, 30 ms after its last piece.
  {
    Serial s({"--split", "model=3:20"});
    EXPECT_EQ(s.PerguntaModelo(), std::make_pair(std::string(":20001"), milliseconds(70)));
  }
  // 60 ms apart: the line's quiet ends the reply between them; the next read has the rest.
  {
    Serial s({"--split", "model=2:60"});
    EXPECT_EQ(s.PerguntaModelo(), std::make_pair(std::string(":20"), milliseconds(30)));
    EXPECT_EQ(s.PerguntaModelo(false), std::make_pair(std::string("001"), milliseconds(60)));
  }
  // The wire's own cuts and delays keep a reply whole: seconds apart would be a fault, not noise.
  for (std::uint64_t semente = 1; semente <= 50; ++semente) {
    Serial s({}, Perturbacoes::Serial(), semente);
    EXPECT_EQ(s.PerguntaModelo().first, ":20001") << semente;
  }
}

TEST(LinhaSerialSimulada, CaboSoltoFalhaLeiturasEEscritas) {
  Serial s({"--on", "model=drop"});
  const auto [texto, duracao] = s.PerguntaModelo();
  // A failed read: nothing, and the reply area says so.
  EXPECT_EQ(texto, "");
  EXPECT_EQ(std::string(s.link->BufResposta.begin(), s.link->BufResposta.begin() + 6), "999999");
  EXPECT_LT(duracao, 30ms) << "a pulled cable is not a silent line";
  EXPECT_EQ(s.link->EnviaQuadro(ConsultaModelo), 0);
  // And the port does not open again.
  s.link->FechaPorta();
  std::string motivo;
  EXPECT_EQ(s.link->AbrePorta("/dev/ttyACM0", 9600, &motivo), 0);
  EXPECT_FALSE(motivo.empty());
}

// One printer on the network, reached by a blocking connection.
struct Tcp {
  explicit Tcp(std::vector<std::string> roteiro) : rede(laco, 1) {
    EXPECT_EQ(teste::ConfiguraComo(config, roteiro), "");
    rede.perturbacoes = Perturbacoes::Nenhuma();
    rede.PoeNaRede(0, "127.0.0.1", 9100, config);
    conexao = rede.ConectaTcp("127.0.0.1", 9100, 5s);
  }
  // One receive after the model query: what it gave and how long it waited.
  std::pair<int, milliseconds> Recebe(milliseconds limite) {
    const Instante antes = laco.Agora();
    const int n = conexao->ReceiveBuf(buffer.data(), static_cast<int>(buffer.size()), limite);
    return {n, std::chrono::duration_cast<milliseconds>(laco.Agora() - antes)};
  }
  LacoVirtual laco;
  sim::ConfigImpressora config;
  RedeSimulada rede;
  std::unique_ptr<ConexaoRede> conexao;
  std::array<std::uint8_t, 64> buffer{};
};

TEST(ConexaoSimulada, EsperaOsBytesAteOLimiteEDistingueOFechamento) {
  {
    Tcp t({"--late", "model=700"});
    ASSERT_TRUE(t.conexao);
    t.conexao->SendBuf(ConsultaModelo.data(), static_cast<int>(ConsultaModelo.size()));
    // Nothing within 500 ms: the bound, exactly.
    EXPECT_EQ(t.Recebe(500ms), std::make_pair(ConexaoRede::TempoEsgotado, milliseconds(500)));
    // The answer comes 700 ms after the query: the receive ends as it arrives.
    EXPECT_EQ(t.Recebe(2s), std::make_pair(6, milliseconds(200)));
    EXPECT_EQ(std::string(t.buffer.begin(), t.buffer.begin() + 6), ":20001");
  }
  // An orderly hang-up after the answer: the answer first, then the end.
  {
    Tcp t({"--hang-up", "model"});
    t.conexao->SendBuf(ConsultaModelo.data(), static_cast<int>(ConsultaModelo.size()));
    EXPECT_EQ(t.Recebe(2s).first, 6);
    EXPECT_EQ(t.Recebe(2s).first, ConexaoRede::FechadaPeloParceiro);
    EXPECT_FALSE(t.conexao->Conectada());
  }
  // A connection broken off: an error of the receive, as the system gives it.
  {
    Tcp t({"--on", "model=drop"});
    t.conexao->SendBuf(ConsultaModelo.data(), static_cast<int>(ConsultaModelo.size()));
    try {
      t.Recebe(2s);
      ADD_FAILURE() << "a broken connection was not told";
    } catch (const ErroSocket& e) {
      EXPECT_NE(std::string(e.what()).find("recv"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(t.conexao->Conectada());
  }
}

// A connection attempt, through either driver: refused at once by a host where nothing listens,
// given up at its bound where nothing answers.
TEST(RedeSimulada, ConexaoRecusadaOuSemRespostaPorAmbosOsCondutores) {
  const struct {
    const char* nome;
    int porta;
    std::string motivo;
    bool noLimite;
  } casos[] = {
      {"recusada", 9101, MotivoFalhaConexao(asio::error::connection_refused), false},
      {"sem resposta", 9102, MotivoFalhaConexao(asio::error::timed_out), true},
  };
  for (const auto& c : casos) {
    for (const teste::Condutor condutor : {teste::Condutor::Bloqueante, teste::Condutor::Eventos}) {
      SCOPED_TRACE(std::string(c.nome) + " / " + teste::NomeDe(condutor));
      LacoVirtual laco;
      RedeSimulada rede(laco, 7);
      rede.Recusa("127.0.0.1", 9101);
      const Instante antes = laco.Agora();
      std::string motivo;
      if (condutor == teste::Condutor::Bloqueante) {
        EXPECT_FALSE(rede.ConectaTcp("127.0.0.1", c.porta, tempos::LimiteConexaoRede, &motivo));
      } else {
        simulacao::LinkEventosVirtual link(rede);
        bool fim = false;
        link.Conecta("127.0.0.1", c.porta, [&](const std::string& m) {
          motivo = m;
          fim = true;
        });
        EXPECT_TRUE(laco.Roda([&] { return fim; }));
      }
      EXPECT_EQ(motivo, c.motivo);
      if (c.noLimite) {
        EXPECT_EQ(laco.Agora() - antes, tempos::LimiteConexaoRede);
      } else {
        EXPECT_LT(laco.Agora() - antes, 10ms);
      }
    }
  }
}

// One seed, one run: twice the same trace, byte for byte and with its times; another seed, another
// trace. Over the rows whose runs depend most on the wire: pieces, late replies, a hang-up, a slow
// printer on a serial line.
TEST(RedeSimulada, MesmaSementeMesmoRastro) {
  const auto substituta = teste::GeraImagemSubstituta(*ModeloPorCodigo(20001));
  const auto imagem = std::make_shared<const ImagemPreparada>(PreparaImagem({substituta}));
  const struct {
    const char* nome;
    simulacao::TipoLigacao via;
    std::vector<std::string> roteiro;
  } casos[] = {
      {"tcp em pedaços",
       simulacao::TipoLigacao::Tcp,
       {"--split", "model=3:60", "--split", "ready=2:80", "--split", "block.100=2:60"}},
      {"tcp atrasada", simulacao::TipoLigacao::Tcp, {"--late", "block.112.1=3000"}},
      {"tcp desliga", simulacao::TipoLigacao::Tcp, {"--hang-up", "block.50"}},
      {"serial lenta", simulacao::TipoLigacao::Serial, {"--reply-delay", "60"}},
  };
  for (const auto& c : casos) {
    sim::ConfigImpressora config;
    ASSERT_EQ(teste::ConfiguraComo(config, c.roteiro), "");
    for (const teste::Condutor condutor : {teste::Condutor::Bloqueante, teste::Condutor::Eventos}) {
      if (c.via == simulacao::TipoLigacao::Serial && condutor == teste::Condutor::Eventos) continue;
      const std::string nome = std::string(c.nome) + " / " + teste::NomeDe(condutor);
      if (!teste::Escolhida(nome)) continue;
      for (const std::uint64_t semente : teste::Sementes(nome, 1)) {
        SCOPED_TRACE(teste::ComoRepetir(nome, semente));
        const auto a = teste::Visita(condutor, c.via, config, semente, imagem);
        const auto b = teste::Visita(condutor, c.via, config, semente, imagem);
        const auto outra = teste::Visita(condutor, c.via, config, semente + 1, imagem);
        ASSERT_FALSE(a.rastro.empty());
        if (a.rastro != b.rastro) {
          // The first line that differs, whole, from each.
          const auto i = static_cast<std::size_t>(
              std::mismatch(a.rastro.begin(), a.rastro.end(), b.rastro.begin(), b.rastro.end())
                  .first -
              a.rastro.begin());
          const std::size_t inicio = a.rastro.rfind('\n', i == 0 ? 0 : i - 1) + 1;
          const auto linha = [inicio](const std::string& r) {
            return r.substr(inicio, r.find('\n', inicio) - inicio);
          };
          ADD_FAILURE() << "the traces part at line "
                        << std::count(a.rastro.begin(),
                                      a.rastro.begin() + static_cast<long>(inicio), '\n') +
                               1
                        << ":\n"
                        << linha(a.rastro) << "\n"
                        << linha(b.rastro);
        }
        ASSERT_EQ(a.eventos.size(), b.eventos.size());
        for (std::size_t k = 0; k < a.eventos.size(); ++k) {
          EXPECT_EQ(a.eventos[k].agora, b.eventos[k].agora) << "event " << k;
          EXPECT_EQ(a.eventos[k].tipo, b.eventos[k].tipo) << "event " << k;
        }
        EXPECT_EQ(a.resultado, b.resultado);
        // The wire's draws are in the trace: another seed, other times.
        EXPECT_NE(a.rastro, outra.rastro);
        EXPECT_EQ(a.resultado, outra.resultado);
      }
    }
  }
}

}  // namespace
}  // namespace zq417
