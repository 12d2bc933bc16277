// The blocking driver over a fake link and the fake clock: the machines' actions carried out on the
// wire in order, each pause a pause of the clock, the reply area handed over as the link leaves it,
// a socket error turned into the machine's event, and a call-off from another thread honoured only
// before the entry packet.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "driver/CondutorBloqueante.h"
#include "ident/Identificacao.h"
#include "tests/apoio/Ambiente.h"
#include "tests/apoio/ImpressoraFalsa.h"
#include "tests/apoio/PortaFalsa.h"
#include "tests/apoio/RelogioFalso.h"
#include "tests/standin/ImagensSubstitutas.h"
#include "update/Transferencia.h"

namespace zq417 {
namespace {

using R = ResultadoTransferencia;
using teste::Bytes;
using Lista = std::vector<std::string>;

// What the front end hears, in order.
class ObservadorGravador final : public ObservadorTransferencia {
 public:
  void EntrouEmModoAtualizacao() override { eventos.push_back("modo"); }
  void ImpressoraPronta(int total) override {
    eventos.push_back("pronta:" + std::to_string(total));
  }
  void EnviandoBloco(int indice) override { eventos.push_back("bloco:" + std::to_string(indice)); }
  void BlocosEnviados() override { eventos.push_back("enviados"); }
  Lista eventos;
};

// The fake clock, with a hand that reaches for the call-off at one pause, as a user closing the
// window from the window's thread would while the transfer sleeps.
class RelogioComCancelamento final : public Relogio {
 public:
  void Pausa(std::chrono::milliseconds d) override {
    if (++pausas_ == pausaDoPedido && cancelamento) concedido = cancelamento->Pede();
    // A run that never ends is a failure here, not a hang.
    if (pausas_ > 100000) throw std::runtime_error("the run does not end");
    base.Pausa(d);
  }
  // The next run asks for the call-off at its pause `pausa` (from 1; 0: at none).
  void PedeNaPausa(Cancelamento* c, int pausa) {
    cancelamento = c;
    pausaDoPedido = pausa;
    pausas_ = 0;
    concedido.reset();
  }
  Instante Agora() const override { return base.Agora(); }

  teste::RelogioFalso base;
  Cancelamento* cancelamento = nullptr;
  int pausaDoPedido = 0;  // from 1
  std::optional<bool> concedido;

 private:
  int pausas_ = 0;
};

class Condutor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(link->AbrePorta("COMX", 9600), 1);
    roteiro.impressora = [this](const Bytes& p) { impressora.Recebe(p); };
    impressora.responde = [this](const Bytes& r) { roteiro.Responde(r); };
    id.ModeloDetectado = 20001;
    const std::string data = "01/02/2016 10:20:30";
    std::copy(data.begin(), data.end(), id.DataImpr.begin());
  }
  teste::ConexaoFalsa& UsaRede(int falhaNoEnvio = -1) {
    auto conexao = std::make_unique<teste::ConexaoFalsa>(impressora);
    conexao->falhaNoEnvio = falhaNoEnvio;
    teste::ConexaoFalsa& propria = *conexao;
    link->UsaConexao(std::move(conexao));
    return propria;
  }
  // The transfer machine for the identified printer, run by the driver to its end.
  Desfecho Transfere(Cancelamento* cancelamento = nullptr) {
    MaquinaTransferencia maquina =
        NovaTransferencia(imagem, id, link->ModoRede() ? ViaLink::Rede : ViaLink::Serial);
    ConduzMaquina(maquina, *link, relogio, &observador, cancelamento);
    return DesfechoDe(maquina);
  }

  teste::RoteiroSerial roteiro;
  std::unique_ptr<PrinterLink> link = teste::LinkFalso(roteiro);
  teste::ImpressoraFalsa impressora;
  RelogioComCancelamento relogio;
  std::vector<long>& pausas = relogio.base.pausas;
  ObservadorGravador observador;
  Identificacao id;
  std::shared_ptr<const ImagemPreparada> imagem = std::make_shared<const ImagemPreparada>(
      PreparaImagem(ImagemFirmware{Bytes(1500, 0x5A)}));  // 2 blocks
};

TEST_F(Condutor, DeteccaoPurgaEsperaEPerguntaNaOrdem) {
  Identificacao resultado;
  ASSERT_EQ(ExecutaDeteccao(*link, relogio, resultado), Deteccao::Identificada);
  EXPECT_EQ(pausas, (std::vector<long>{200, 100, 100, 100}));
  EXPECT_EQ(roteiro.limpezas, 2);
  EXPECT_EQ(roteiro.escrito, (Bytes{0x1B, 0xC3, 0x1B, 0xC3, 0x1B, 0xC7}));
  EXPECT_EQ(resultado.NomeModelo, "ZQ417 L");
  EXPECT_EQ(resultado.Data(), "01/02/2016 10:20:30");

  // The bare exchange: its own purge, no pause before it.
  pausas.clear();
  roteiro.limpezas = 0;
  ASSERT_EQ(IdentificaImpressora(*link, relogio, resultado), Deteccao::Identificada);
  EXPECT_EQ(pausas, (std::vector<long>{100, 100, 100}));
  EXPECT_EQ(roteiro.limpezas, 1);
}

// A serial write is whole when the port took every byte, however many calls it needed; one the
// port refused is a query that did not go.
TEST_F(Condutor, EscritaSerialInteiraOuNao) {
  Identificacao resultado;
  roteiro.escritas = {1, 1, 1, 1, 1, 1};  // one byte a call
  EXPECT_EQ(IdentificaImpressora(*link, relogio, resultado), Deteccao::Identificada);
  EXPECT_EQ(roteiro.escrito, (Bytes{0x1B, 0xC3, 0x1B, 0xC3, 0x1B, 0xC7}));

  roteiro.escritas = {2, -1};
  roteiro.escrito.clear();
  pausas.clear();
  EXPECT_EQ(IdentificaImpressora(*link, relogio, resultado), Deteccao::NaoIdentificada);
  EXPECT_EQ(roteiro.escrito, (Bytes{0x1B, 0xC3}));
  EXPECT_EQ(pausas, (std::vector<long>{100}));
}

TEST_F(Condutor, TransferenciaNoFioComAsPausasEOsRelatos) {
  const Desfecho d = Transfere();
  ASSERT_EQ(d.resultado, R::Sucesso);
  EXPECT_EQ(d.texto,
            "Arquivo transferido com sucesso!\r\n\nA impressora se reiniciará automaticamente!");
  EXPECT_EQ(impressora.Tipos(), (Lista{"versao", "entrada", "cabecalho", "bloco", "bloco", "fim"}));
  EXPECT_EQ(pausas, (std::vector<long>{100, 100, 5000, 250, 50, 50, 200}));
  EXPECT_EQ(roteiro.limpezas, 2) << "after the re-check and after the ready text";
  EXPECT_EQ(observador.eventos, (Lista{"modo", "pronta:2", "bloco:0", "bloco:1", "enviados"}));
  // The packets went whole from the transmit area.
  EXPECT_EQ(impressora.recebidos[3].bytes.size(), 1028u);
  EXPECT_EQ(Bytes(link->BufEnvio.begin(), link->BufEnvio.begin() + 3), (Bytes{0x03, 0x00, 0x00}));
}

// The machine judges the reply area as the link leaves it: a read that brings nothing leaves the
// earlier reply there.
TEST_F(Condutor, AreaDeRespostaComoOLinkADeixa) {
  const struct {
    const char* estagio;
    R resultado;
    std::vector<long> pausas;
  } casos[] = {
      // The last block's 06 00 is still there: the update is taken as done.
      {"end", R::Sucesso, {100, 100, 5000, 250, 50, 50, 200}},
      // The ready text is still there, and is no code: nothing read ends it.
      {"header.1", R::CabecalhoSemResposta, {100, 100, 5000, 250}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.estagio);
    impressora = {};
    impressora.responde = [this](const Bytes& r) { roteiro.Responde(r); };
    impressora.Roteiriza({std::string(c.estagio) + "=silence"});
    pausas.clear();
    EXPECT_EQ(Transfere().resultado, c.resultado);
    EXPECT_EQ(pausas, c.pausas);
  }
}

TEST_F(Condutor, RedeDesisteNaPrimeiraLeituraVazia) {
  UsaRede();
  impressora.Roteiriza({"block.1.1=silence"});
  EXPECT_EQ(Transfere().resultado, R::ImpressoraNaoResponde);
  EXPECT_EQ(pausas, (std::vector<long>{100, 100, 5000, 250, 50, 50, 250}));
}

// Over the network the driver gathers each whole reply from its pieces and hands over that reply
// alone; before each packet it drops what nobody read; a printer that hangs up is a lost
// connection at once. The printer hears the same packets with the same pauses as on a clean link.
TEST_F(Condutor, RedeJulgaRespostasInteiras) {
  const std::vector<long> todas = {100, 100, 5000, 250, 50, 50, 200};
  const struct {
    const char* nome;
    std::size_t pedacos;
    std::vector<std::string> roteiro;  // as the emulator takes it
    int desligaAposEnvio;
    R resultado;
    Lista recebidos;
    std::vector<long> pausas;
  } casos[] = {
      {"cada resposta em dois pedaços",
       1,
       {},
       -1,
       R::Sucesso,
       {"versao", "entrada", "cabecalho", "bloco", "bloco", "fim"},
       todas},
      // The second 06 00 is left over from block 0's reply: block 1's is the refusal.
      {"sobra descartada antes do quadro seguinte",
       2,
       {"block.0.1=hex:06000600", "block.1.1=hex:1504"},
       -1,
       R::BlocoRecusado3,
       {"versao", "entrada", "cabecalho", "bloco", "bloco"},
       {100, 100, 5000, 250, 50, 50}},
      {"fim calado",
       0,
       {"end=silence"},
       -1,
       R::FimSemMensagem,
       {"versao", "entrada", "cabecalho", "bloco", "bloco", "fim"},
       todas},
      {"entrada calada",
       0,
       {"entry=silence"},
       -1,
       R::SemRespostaEntrada,
       {"versao", "entrada"},
       {100, 100}},
      {"desliga depois da entrada",
       0,
       {},
       2,
       R::ConexaoPerdidaEmModo,
       {"versao", "entrada"},
       {100, 100, 5000}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    impressora = {};
    impressora.Roteiriza(c.roteiro);
    if (c.desligaAposEnvio > 0) impressora.Roteiriza({"ready=silence"});
    link = teste::LinkFalso(roteiro);
    teste::ConexaoFalsa& conexao = UsaRede();
    conexao.pedacos = c.pedacos;
    conexao.desligaAposEnvio = c.desligaAposEnvio;
    pausas.clear();
    const Desfecho d = Transfere();
    EXPECT_EQ(d.resultado, c.resultado);
    EXPECT_EQ(impressora.Tipos(), c.recebidos);
    EXPECT_EQ(pausas, c.pausas);
    EXPECT_EQ(conexao.descartes, c.pedacos == 2 ? 1 : 0);
    if (c.desligaAposEnvio > 0) {
      EXPECT_EQ(d.detalhe, "a conexão com a impressora foi encerrada");
      EXPECT_NE(d.texto.find("Conexão com a impressora perdida!"), std::string::npos);
    }
  }

  // Each read is given its own bound: the version re-check the short one, every reply from the
  // entry on the long one, the ready text the whole of its wait.
  impressora = {};
  link = teste::LinkFalso(roteiro);
  teste::ConexaoFalsa& conexao = UsaRede();
  ASSERT_EQ(Transfere().resultado, R::Sucesso);
  const long curto = tempos::LimiteRespostaRede.count();
  const long longo = tempos::LimiteRespostaRedeEmModo.count();
  const std::vector<long> limites = {curto, longo, tempos::EsperaProntoMaxima.count(), longo, longo,
                                     longo, longo};
  ASSERT_EQ(conexao.limites.size(), limites.size());
  for (std::size_t i = 0; i < limites.size(); ++i) {
    EXPECT_LE(conexao.limites[i], limites[i]);
    EXPECT_GT(conexao.limites[i], limites[i] - 100);
  }
}

// The ready text counts only at the very start of a reply, on either link and whatever the
// pieces it comes in: bytes before it in the same reply make it none, and the wait runs to its
// bound with nothing sent past the entry. Over the network the entry's answer may carry the ready
// text right behind it, and that is its start; over a serial line the two would be one reply.
TEST_F(Condutor, TextoProntoSoNoInicioDaResposta) {
  // "XXXXXXXXDEADBEEF" in two pieces: eight bytes of no ready text, then the ready text.
  const std::vector<std::string> outraDepoisTexto = {"ready=text:XXXXXXXXDEADBEEF", "--split",
                                                     "ready=2:0"};
  const struct {
    const char* nome;
    bool rede;
    std::vector<std::string>
        roteiro;  // the printer's script: the entry's answer and the ready text
    R resultado;
  } casos[] = {
      {"serial: o texto", false, {}, R::Sucesso},
      {"serial: outra resposta, depois o texto", false, outraDepoisTexto, R::Sucesso},
      {"serial: texto a partir do byte 1", false, {"ready=text:XDEADBEEF"}, R::ProntoNaoVeio},
      {"rede: texto a partir do byte 1, de uma vez",
       true,
       {"ready=text:XDEADBEEF"},
       R::ProntoNaoVeio},
      {"rede: outra resposta, depois o texto", true, outraDepoisTexto, R::Sucesso},
      {"rede: o texto em dois pedaços", true, {"--split", "ready=2:0"}, R::Sucesso},
      {"rede: o texto colado à resposta da entrada",
       true,
       {"entry=hex:06004445414442454546", "ready=silence"},
       R::Sucesso},
      {"rede: lixo colado à resposta da entrada, antes do texto",
       true,
       {"entry=hex:0600584445414442454546", "ready=silence"},
       R::ProntoNaoVeio},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    impressora = {};
    impressora.responde = [this](const Bytes& r) { roteiro.Responde(r); };
    impressora.Roteiriza(c.roteiro);
    roteiro.leituras.clear();
    link = teste::LinkFalso(roteiro);
    if (c.rede)
      UsaRede();
    else
      ASSERT_EQ(link->AbrePorta("COMX", 9600), 1);
    pausas.clear();
    const Desfecho d = Transfere();
    EXPECT_EQ(d.resultado, c.resultado);
    if (c.resultado == R::Sucesso) {
      EXPECT_EQ(impressora.Tipos(),
                (Lista{"versao", "entrada", "cabecalho", "bloco", "bloco", "fim"}));
      continue;
    }
    EXPECT_EQ(impressora.Tipos(), (Lista{"versao", "entrada"}));
    long espera = 0;
    for (std::size_t i = 3; i < pausas.size(); ++i) espera += pausas[i];
    EXPECT_EQ(espera, tempos::EsperaProntoMaxima.count());
  }
}

// The ready text's bound is measured on the driver's clock.
TEST_F(Condutor, ProntoQueNaoVemNoRelogio) {
  impressora.Roteiriza({"ready=silence"});
  EXPECT_EQ(Transfere().resultado, R::ProntoNaoVeio);
  ASSERT_GE(pausas.size(), 3u);
  EXPECT_EQ(pausas[2], 5000);
  long espera = 0;
  for (std::size_t i = 3; i < pausas.size(); ++i) {
    EXPECT_EQ(pausas[i], 50);
    espera += pausas[i];
  }
  EXPECT_EQ(espera, tempos::EsperaProntoMaxima.count());
}

// A send that fails on the network is an outcome like any other: before the entry packet the
// program goes on, after it the user hears the printer waits in update mode.
TEST_F(Condutor, ConexaoPerdidaNaRede) {
  const struct {
    int envio;  // 1 version query, 2 entry, 3 header, 4 first block, 6 end
    R resultado;
    Lista recebidos;
  } casos[] = {
      {1, R::ConexaoPerdida, {}},
      {2, R::ConexaoPerdida, {"versao"}},
      {4, R::ConexaoPerdidaEmModo, {"versao", "entrada", "cabecalho"}},
      {6, R::ConexaoPerdidaEmModo, {"versao", "entrada", "cabecalho", "bloco", "bloco"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.envio);
    impressora = {};
    link = teste::LinkFalso(roteiro);
    UsaRede(c.envio);
    const Desfecho d = Transfere();
    EXPECT_EQ(d.resultado, c.resultado);
    EXPECT_EQ(impressora.Tipos(), c.recebidos);
    EXPECT_NE(d.texto.find("Conexão com a impressora perdida!"), std::string::npos);
    EXPECT_EQ(d.texto.find("modo de atualização") != std::string::npos,
              c.resultado == R::ConexaoPerdidaEmModo);
    EXPECT_NE(d.detalhe.find("send"), std::string::npos) << d.detalhe;
  }

  // Identification: no verdict, and the model it had learned stays.
  impressora = {};
  link = teste::LinkFalso(roteiro);
  UsaRede(3);
  Identificacao resultado;
  EXPECT_EQ(ExecutaDeteccao(*link, relogio, resultado), Deteccao::ConexaoPerdida);
  EXPECT_EQ(resultado.ModeloDetectado, 20001);
  EXPECT_EQ(resultado.Versao(), "");
}

// A call-off asked for from another thread: heeded before the entry packet, refused from it on.
TEST_F(Condutor, CancelamentoSoAntesDaEntrada) {
  const struct {
    const char* nome;
    int pausaDoPedido;  // 0: asked before the run
    bool concedido;
    R resultado;
    Lista recebidos;
    int limpezas;
  } casos[] = {
      {"antes", 0, true, R::Cancelada, {}, 0},
      // During the version re-check's pause: the reply is read and the port purged, but the entry
      // packet is never written.
      {"na releitura", 1, true, R::Cancelada, {"versao"}, 1},
      {"depois da entrada",
       2,
       false,
       R::Sucesso,
       {"versao", "entrada", "cabecalho", "bloco", "bloco", "fim"},
       2},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    impressora = {};
    impressora.responde = [this](const Bytes& r) { roteiro.Responde(r); };
    roteiro.limpezas = 0;
    Cancelamento cancelamento;
    relogio.PedeNaPausa(&cancelamento, c.pausaDoPedido);
    if (c.pausaDoPedido == 0) relogio.concedido = cancelamento.Pede();
    const Desfecho d = Transfere(&cancelamento);
    EXPECT_EQ(relogio.concedido, c.concedido);
    EXPECT_EQ(d.resultado, c.resultado);
    EXPECT_EQ(impressora.Tipos(), c.recebidos);
    EXPECT_EQ(roteiro.limpezas, c.limpezas);
    EXPECT_EQ(d.texto.empty(), c.resultado == R::Cancelada) << "a call-off is told nothing";
    relogio.PedeNaPausa(nullptr, 0);
  }
}

// The transfer's source: the image chosen (here a development build's, from a folder), prepared.
TEST(FonteDe, PreparaAImagemEscolhida) {
  const auto pasta = teste::PastaDoTeste("zq417-fonte");
  teste::GravaImagensSubstitutas(pasta);
  std::filesystem::remove(pasta / "20002.bin");
  FontesFirmware fontes;
  fontes.pastas = {pasta};
  fontes.desenvolvimento = true;
  const auto fonte = FonteDe(std::make_shared<const FirmwareDisponivel>(EscolheFirmware(fontes)));
  // The image was read when it was chosen: what goes is what was checked, whatever the folder
  // holds now.
  std::filesystem::remove(pasta / "20003.bin");
  const auto boa = fonte(*ModeloPorCodigo(20003));
  ASSERT_TRUE(boa.preparada) << boa.erro;
  EXPECT_EQ(boa.preparada->TotalBlocos, 329);
  EXPECT_EQ(boa.preparada->SomaFirmware, 0x5ADF);
  const auto ruim = fonte(*ModeloPorCodigo(20002));
  EXPECT_FALSE(ruim.preparada);
  EXPECT_NE(ruim.erro.find("20002.bin"), std::string::npos) << ruim.erro;
  std::filesystem::remove_all(pasta);
}

}  // namespace
}  // namespace zq417
