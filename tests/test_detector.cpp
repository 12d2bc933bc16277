// The detection worker of a printer: its hand-over to the main thread and its life cycle.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <system_error>

#include "printer/Impressora.h"
#include "protocol/Quadros.h"
#include "tests/apoio/PortaFalsa.h"
#include "tests/apoio/RelogioFalso.h"

namespace zq417 {
namespace {

using namespace std::chrono_literals;
using teste::Bytes;
using teste::BytesDe;

// A printer that answers every query at once, and can fall silent.
void LigaImpressora(teste::RoteiroSerial& roteiro, const bool& muda) {
  roteiro.impressora = [&roteiro, &muda](const Bytes& quadro) {
    if (muda) return;
    if (quadro == Bytes(ConsultaModelo.begin(), ConsultaModelo.end()))
      roteiro.Responde(BytesDe(":20001"));
    else
      roteiro.Responde(BytesDe(":03.10.00 - 01/02/2016 10:20:30"));
  };
}

// A connection that fails under the worker: send raises.
class ConexaoQueFalha final : public ConexaoRede {
 public:
  int SendBuf(const std::uint8_t*, int) override { throw ErroSocket("falhou", 104); }
  int ReceiveBuf(std::uint8_t*, int, std::chrono::milliseconds) override {
    return FechadaPeloParceiro;
  }
  int RecebeSemEsperar(std::uint8_t*, int) override { return 0; }
  bool Conectada() const override { return true; }
  void Interrompe() override {}
};

// The test thread plays the main thread: hand-overs run only when it serves them.
class Deteccao : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(impressora.Abre(Destino::PortaSerial("COMX", "COMX")));
    LigaImpressora(roteiro, muda);
  }

  bool IniciaTeste(Impressora& i, bool serve = true, std::string* motivo = nullptr) {
    return i.IniciaTeste(
        *relogio,
        [this](bool ok, const Identificacao& id) {
          entregas.push_back({ok, id.NomeModelo, std::this_thread::get_id()});
        },
        [this, serve] {
          if (!serve) return;  // the event loop never serves: only EncerraTeste can
          std::lock_guard trava(m);
          ++pedidos;
          cv.notify_all();
        },
        motivo);
  }

  // Waits until a worker asks to be served, then serves it (the event loop's part).
  void ServeUmaEntrega() {
    std::unique_lock trava(m);
    ASSERT_TRUE(cv.wait_for(trava, 10s, [&] { return pedidos > 0; }));
    --pedidos;
    trava.unlock();
    impressora.AtendeEntregas();
  }

  struct Entrega {
    bool identificada;
    std::string modelo;
    std::thread::id fio;
  };

  teste::RoteiroSerial roteiro;
  bool muda = false;
  std::vector<Entrega> entregas;
  std::mutex m;
  std::condition_variable cv;
  int pedidos = 0;
  teste::RelogioFalso relogioFalso;
  Relogio* relogio = &relogioFalso;
  // The scripted port, or a connection whose sends fail.
  Impressora impressora{teste::AbridorFalso(roteiro),
                        [](const std::string&, int, std::string*) -> std::unique_ptr<ConexaoRede> {
                          return std::make_unique<ConexaoQueFalha>();
                        }};
};

TEST_F(Deteccao, EntregaRodaNoFioPrincipalComOsResultados) {
  IniciaTeste(impressora);
  ServeUmaEntrega();
  ASSERT_EQ(entregas.size(), 1u);
  EXPECT_TRUE(entregas[0].identificada);
  EXPECT_EQ(entregas[0].modelo, "ZQ417 L");
  EXPECT_EQ(entregas[0].fio, std::this_thread::get_id());
  EXPECT_TRUE(impressora.ImprDetectada());
  EXPECT_TRUE(impressora.TemTeste()) << "an ended worker stays until it is stopped";
  impressora.EncerraTeste();
  EXPECT_FALSE(impressora.TemTeste());
  EXPECT_EQ(relogioFalso.pausas, (std::vector<long>{200, 100, 100, 100}));
  EXPECT_EQ(impressora.Resultado().ModeloDetectado, 20001);

  // A failed pass hands over too, and says so.
  muda = true;
  IniciaTeste(impressora);
  ServeUmaEntrega();
  impressora.EncerraTeste();
  ASSERT_EQ(entregas.size(), 2u);
  EXPECT_FALSE(entregas[1].identificada);
  EXPECT_FALSE(impressora.ImprDetectada());
  impressora.AtendeEntregas();  // nothing waits: nothing runs
  EXPECT_EQ(entregas.size(), 2u);
}

TEST_F(Deteccao, EncerraTesteEsperaAIdentificacaoEServeAEntrega) {
  relogio = &RelogioReal();  // the worker really sleeps its 500 ms
  Impressora real(teste::AbridorFalso(roteiro));
  ASSERT_TRUE(real.Abre(Destino::PortaSerial("COMX", "COMX")));
  IniciaTeste(real, false);
  real.EncerraTeste();
  ASSERT_EQ(entregas.size(), 1u);
  EXPECT_TRUE(entregas[0].identificada);
  EXPECT_EQ(entregas[0].fio, std::this_thread::get_id());
  EXPECT_FALSE(real.TemTeste());
  real.EncerraTeste();  // no worker: nothing happens
}

TEST_F(Deteccao, TrocasRapidasDeixamUmSoTrabalhador) {
  // Each start stops the worker before: the scripted port is never used by two threads at once
  // (ThreadSanitizer watches), and every pass hands over exactly once.
  for (int i = 0; i < 5; ++i) IniciaTeste(impressora);
  impressora.EncerraTeste();
  EXPECT_EQ(entregas.size(), 5u);
  EXPECT_FALSE(impressora.TemTeste());
  EXPECT_EQ(std::count(roteiro.escrito.begin(), roteiro.escrito.end(), 0xC7), 5);
}

TEST_F(Deteccao, ErroDeSocketTerminaSemEntrega) {
  IniciaTeste(impressora);
  ServeUmaEntrega();
  ASSERT_TRUE(impressora.ImprDetectada());
  impressora.EncerraTeste();

  ASSERT_TRUE(impressora.Abre(Destino::Rede("127.0.0.1", 1)));
  IniciaTeste(impressora);
  impressora.EncerraTeste();
  EXPECT_EQ(entregas.size(), 1u) << "no hand-over after a socket error";
  EXPECT_TRUE(impressora.ImprDetectada()) << "the flag keeps the last verdict";
}

// A thread the system refuses: no worker is left behind for EncerraTeste to wait for, and the next
// start tries again.
TEST_F(Deteccao, FioRecusadoNaoDeixaTrabalhador) {
  bool recusa = true;
  Impressora recusado(
      teste::AbridorFalso(roteiro), ConectaImpressora, [&recusa](std::function<void()> corpo) {
        if (recusa)
          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(corpo));
      });
  ASSERT_TRUE(recusado.Abre(Destino::PortaSerial("COMX", "COMX")));
  std::string motivo;
  EXPECT_FALSE(IniciaTeste(recusado, false, &motivo));
  EXPECT_FALSE(motivo.empty());
  EXPECT_FALSE(recusado.TemTeste());
  recusado.EncerraTeste();  // returns at once: there is nothing to wait for
  EXPECT_TRUE(roteiro.escrito.empty());

  recusa = false;
  EXPECT_TRUE(IniciaTeste(recusado, false));
  recusado.EncerraTeste();
  ASSERT_EQ(entregas.size(), 1u);
  EXPECT_TRUE(entregas[0].identificada);
}

}  // namespace
}  // namespace zq417
