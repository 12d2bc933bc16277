// The event-loop driver over loopback TCP: a read gathers the whole reply it expects from its
// pieces, within its bound, and hands over that reply alone; before each packet what nobody read is
// dropped; a hang-up or a failed receive or send is LinkFalhou, at once; and a small fleet on one
// loop against emulated printers (one of them giving its replies in pieces and late) and dead
// addresses, each printer ending with its own outcome within its bound, its image whole exactly
// when success is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "driver/CondutorEventos.h"
#include "protocol/MaquinaIdentificacao.h"
#include "protocol/MaquinaTransferencia.h"
#include "tests/apoio/EmuladorExterno.h"
#include "tests/standin/ImagensSubstitutas.h"

namespace zq417 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using asio::ip::tcp;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A machine of the test's own: for each event it notes what came, lets the printer's side act,
// then gives the next list of its script.
class MaquinaRoteiro final : public MaquinaProtocolo {
 public:
  struct Lance {
    std::function<void()> impressora;  // what the printer does before the machine goes on
    Acoes acoes;
  };
  struct Nota {
    Evento::Tipo tipo;
    int lidos;
    Bytes resposta;  // what the machine is given to judge
    std::string motivo;
    Instante agora;
  };

  explicit MaquinaRoteiro(std::vector<Lance> roteiro) : roteiro_(std::move(roteiro)) {}

  Acoes Trata(const Evento& evento) override {
    notas.push_back({evento.tipo, evento.lidos, Bytes(evento.area.begin(), evento.area.end()),
                     std::string(evento.motivo), evento.agora});
    if (proximo_ == roteiro_.size()) throw std::logic_error("the script has ended");
    Lance& lance = roteiro_[proximo_++];
    if (lance.impressora) lance.impressora();
    concluiu_ = lance.acoes.Final().tipo == Acao::Tipo::Conclusao;
    return lance.acoes;
  }
  bool Concluiu() const override { return concluiu_; }

  std::vector<Nota> notas;

 private:
  std::vector<Lance> roteiro_;
  std::size_t proximo_ = 0;
  bool concluiu_ = false;
};

// The loop, a listener on loopback that plays the printer, and one link connected to it.
class LeituraDeRede : public ::testing::Test {
 protected:
  void SetUp() override {
    escuta.open(tcp::v4());
    escuta.bind({asio::ip::address_v4::loopback(), 0});
    escuta.listen();
    escuta.async_accept(impressora, [](const std::error_code& e) { ASSERT_FALSE(e); });
    std::optional<std::string> motivo;
    link.Conecta("127.0.0.1", escuta.local_endpoint().port(),
                 [&motivo](const std::string& m) { motivo = m; });
    while (!motivo || !impressora.is_open()) contexto.run_one();
    ASSERT_EQ(*motivo, "");
    ASSERT_TRUE(link.Aberto());
    impressora.set_option(tcp::no_delay(true));
  }
  // Runs `maquina` to its end.
  void Roda(MaquinaRoteiro& maquina) {
    bool fim = false;
    link.Conduz(maquina, nullptr, [&fim] { fim = true; });
    contexto.restart();
    while (!fim) contexto.run_one();
  }
  // The printer's side: sends `pecas` from the loop, the first now and each `intervalo` after the
  // one before.
  std::function<void()> Envia(std::vector<Bytes> pecas, milliseconds intervalo = 0ms) {
    return [this, pecas = std::move(pecas), intervalo] {
      for (std::size_t i = 0; i < pecas.size(); ++i) {
        auto relogio = std::make_shared<asio::steady_timer>(contexto, intervalo * i);
        relogio->async_wait([this, relogio, peca = pecas[i]](const std::error_code&) {
          asio::write(impressora, asio::buffer(peca));
        });
      }
    };
  }
  static Bytes Texto(std::string_view t) { return Bytes(t.begin(), t.end()); }

  asio::io_context contexto;
  tcp::acceptor escuta{contexto};
  tcp::socket impressora{contexto};
  LinkEventos link{contexto};
  const Bytes ping{0x1B, 0xC7};
};

TEST_F(LeituraDeRede, CadaLeituraJuntaARespostaInteira) {
  const auto codigo = Leitura::Codigo(2s);
  MaquinaRoteiro maquina({
      {nullptr, Acao::Escreve(ping)},
      // The packet arrived whole; the reply code comes in two pieces 60 ms apart.
      {[&] {
         Bytes recebido(2);
         asio::read(impressora, asio::buffer(recebido));
         EXPECT_EQ(recebido, ping);
         Envia({{0x15}, {0x04}}, 60ms)();
       },
       Acoes({Passo::Pausa(20ms)}, Acao::Le(codigo))},
      // A code with more behind it: the code alone; what follows is dropped before the next packet.
      {Envia({{0x06, 0x00, 0x15, 0x02}}), Acoes({Passo::Pausa(20ms)}, Acao::Le(codigo))},
      {Envia({{0x15, 0x02}}), Acoes({Passo::Pausa(20ms)}, Acao::Escreve(ping))},
      // Nothing comes: none, after the bound; the connection stays.
      {nullptr, Acao::Le(Leitura::Codigo(300ms))},
      // What comes after a whole reply is the next read's start, when no packet goes between: the
      // ready text glued to the entry's answer, its start waiting for its rest, and a text's line
      // end taken with the text.
      {Envia({{0x06, 0x00, 'D', 'E', 'A', 'D'}, Texto("BEEFzz")}, 60ms), Acao::Le(codigo)},
      {nullptr, Acao::Le(Leitura::Pronto(2s))},
      // The ready text counts only at the very start of a reply: "zz", left after it, is a reply
      // of its own that is none, and so is one with the ready text from its third byte on.
      {nullptr, Acao::Le(Leitura::Pronto(2s))},
      {Envia({Texto("xyDEADBEEF")}), Acao::Le(Leitura::Pronto(2s))},
      {Envia({Texto(":03.10.00 - 01/"), Texto("02/2016\r\n\x15\x04")}, 60ms),
       Acoes({Passo::Limpa()}, Acao::Le(Leitura::Texto(31, 2s)))},
      {nullptr, Acao::Le(codigo)},
      // A reply late within the bound is waited for.
      {Envia({{0x06}, {0x00}}, 1500ms), Acao::Le(Leitura::Codigo(5s))},
      // Half a code is none.
      {Envia({{0x06}}), Acao::Le(Leitura::Codigo(300ms))},
      // The printer hangs up in order, having read what it was sent.
      {[&] {
         Bytes resto(impressora.available());
         asio::read(impressora, asio::buffer(resto));
         impressora.close();
       },
       Acoes({Passo::Pausa(20ms)}, Acao::Le(codigo))},
      // Gone: a send and a read are LinkFalhou at once, the read long before a bound no busy
      // machine comes near.
      {nullptr, Acao::Escreve(ping)},
      {nullptr, Acao::Le(Leitura::Codigo(60s))},
      {nullptr, Acao::Conclusao()},
  });
  Roda(maquina);

  const auto& n = maquina.notas;
  ASSERT_EQ(n.size(), 17u);
  const struct {
    Evento::Tipo tipo;
    Bytes resposta;
  } esperadas[] = {
      {Evento::Tipo::Inicia, {}},
      {Evento::Tipo::Escreveu, {}},
      {Evento::Tipo::Leu, {0x15, 0x04}},
      {Evento::Tipo::Leu, {0x06, 0x00}},
      {Evento::Tipo::Escreveu, {}},
      {Evento::Tipo::Leu, {}},
      {Evento::Tipo::Leu, {0x06, 0x00}},
      {Evento::Tipo::Leu, Texto("DEADBEEF")},
      {Evento::Tipo::Leu, Texto("zz")},
      {Evento::Tipo::Leu, Texto("xyDEADBEEF")},
      {Evento::Tipo::Leu, Texto(":03.10.00 - 01/02/2016")},
      {Evento::Tipo::Leu, {0x15, 0x04}},
      {Evento::Tipo::Leu, {0x06, 0x00}},
      {Evento::Tipo::Leu, {}},
      {Evento::Tipo::LinkFalhou, {}},
      {Evento::Tipo::LinkFalhou, {}},
      {Evento::Tipo::LinkFalhou, {}},
  };
  for (std::size_t i = 0; i < n.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(n[i].tipo, esperadas[i].tipo);
    EXPECT_EQ(n[i].resposta, esperadas[i].resposta);
    if (n[i].tipo == Evento::Tipo::Leu) {
      EXPECT_EQ(n[i].lidos, static_cast<int>(esperadas[i].resposta.size()));
    }
  }
  EXPECT_GE(n[5].agora - n[4].agora, 300ms);
  EXPECT_GE(n[12].agora - n[11].agora, 1500ms);
  EXPECT_EQ(n[14].motivo, "a conexão com a impressora foi encerrada");
  EXPECT_LT(n[16].agora - n[14].agora, 60s) << "no wait on a closed link";
  EXPECT_FALSE(link.Aberto());
}

// A connection the printer breaks (RST) is lost as soon as the driver touches it: the purge before
// the packet finds it, and nothing is sent.
TEST_F(LeituraDeRede, ConexaoQuebradaAntesDoQuadro) {
  MaquinaRoteiro maquina({
      {[&] {
         impressora.set_option(asio::socket_base::linger(true, 0));
         impressora.close();
       },
       Acoes({Passo::Pausa(50ms)}, Acao::Escreve(ping))},
      {nullptr, Acao::Le(Leitura::Codigo(2s))},
      {nullptr, Acao::Conclusao()},
  });
  Roda(maquina);
  const auto& n = maquina.notas;
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[1].tipo, Evento::Tipo::LinkFalhou);
  EXPECT_NE(n[1].motivo.find("on API 'recv'"), std::string::npos) << n[1].motivo;
  EXPECT_EQ(n[2].tipo, Evento::Tipo::LinkFalhou);
  EXPECT_FALSE(link.Aberto());
}

// --- A small fleet on one loop --------------------------------------------------------------

// The protocol's own time to a point of the run, from its pauses: the floor of a row's duration.
constexpr milliseconds AteIdentificar = tempos::PausaAntesIdentificacao + 3 * tempos::PausaConsulta;
constexpr milliseconds AteCabecalho = AteIdentificar + 2 * tempos::PausaConsultaTransferencia +
                                      tempos::PausaAntesPronto + tempos::PausaCabecalho;
constexpr milliseconds AteBloco(int bloco) {
  return AteCabecalho + (bloco + 1) * tempos::PausaAntesLeituraBloco;
}
// The margin over that floor for a loaded machine: a hang guard, not a speed target.
constexpr milliseconds Folga = 20s;
constexpr int Blocos = 225;  // the 20001 stand-in

struct Linha {
  std::string nome;
  int impressora = -1;  // its number in the emulator; -1: no printer there
  std::string endereco = "127.0.0.1";
  int porta = 0;
  // How it must end: the connection's failure, in the user's words; or the identification's
  // verdict and, once identified, the transfer's outcome.
  std::string conexaoFalha;
  Deteccao deteccao = Deteccao::Identificada;
  std::optional<ResultadoTransferencia> resultado;
  milliseconds minimo{0}, maximo{0};

  std::unique_ptr<LinkEventos> link;
  std::unique_ptr<MaquinaIdentificacao> identificacao;
  std::unique_ptr<MaquinaTransferencia> transferencia;
  std::string motivo;
  std::optional<Deteccao> deteccaoVista;
  std::optional<ResultadoTransferencia> resultadoVisto;
  Clock::time_point inicio, fim;
  bool terminou = false;
};

// A loopback port that was just free: nothing listens there.
int PortaFechada(asio::io_context& contexto) {
  tcp::acceptor a(contexto, {asio::ip::address_v4::loopback(), 0});
  return a.local_endpoint().port();
}

TEST(CondutorEventos, FrotaNumLacoSo) {
  const fs::path pasta =
      fs::temp_directory_path() / ("zq417-eventos-" + std::to_string(::getpid()));
  fs::remove_all(pasta);
  fs::create_directories(pasta);
  auto emulador = teste::EmuladorExterno::Tcp(
      pasta / "frota.json",
      {"--on", "1:block.112=silence", "--on", "2:block.50=drop", "--on", "3:version=silence",
       // Printer 5: replies in pieces some time apart, and one three seconds late.
       "--split", "5:model=3:40", "--split", "5:version=3:40", "--split", "5:ready=2:80", "--split",
       "5:block.100=2:60", "--split", "5:end=2:60", "--late", "5:block.150=3000"},
      6);
  const Bytes substituta = teste::GeraImagemSubstituta(*ModeloPorCodigo(20001));
  const auto imagem = std::make_shared<const ImagemPreparada>(PreparaImagem({substituta}));

  asio::io_context contexto(1);
  // A listener that takes no one: its queue is full, and a new connection gets no answer at all,
  // as from an address where nothing is.
  tcp::acceptor surdo(contexto, {asio::ip::address_v4::loopback(), 0});
  surdo.listen(0);
  std::vector<tcp::socket> naFila;
  for (int i = 0; i < 3; ++i) {
    naFila.emplace_back(contexto);
    naFila.back().async_connect(surdo.local_endpoint(), [](const std::error_code&) {});
  }
  contexto.run_for(300ms);
  // A listener that hangs up on every connection at once.
  tcp::acceptor rude(contexto, {asio::ip::address_v4::loopback(), 0});
  tcp::socket aceito(contexto);
  std::function<void()> aceita = [&] {
    rude.async_accept(aceito, [&](const std::error_code& e) {
      if (e) return;
      aceito.close();
      aceita();
    });
  };
  aceita();

  const milliseconds transferencia = AteBloco(Blocos - 1) + tempos::PausaFim;
  const milliseconds calada =
      AteBloco(112) + tempos::LimiteRespostaRedeEmModo + tempos::PausaLeituraVaziaBloco;
  // A ready text that is none (not at the very start of its reply) waits a minute for its bound:
  // that decision is the fault table's, through this driver in virtual time
  // (FalhasVirtuais, "tcp pronto a partir do byte 1 / eventos").
  std::vector<Linha> linhas(9);
  linhas[0].nome = "saudável";
  linhas[0].impressora = 0;
  linhas[0].resultado = ResultadoTransferencia::Sucesso;
  linhas[0].minimo = transferencia;
  linhas[1].nome = "calada no bloco 112";
  linhas[1].impressora = 1;
  linhas[1].resultado = ResultadoTransferencia::ImpressoraNaoResponde;
  linhas[1].minimo = calada;
  // Named at once, not taken for a silent printer.
  linhas[2].nome = "desliga no bloco 50";
  linhas[2].impressora = 2;
  linhas[2].resultado = ResultadoTransferencia::ConexaoPerdidaEmModo;
  linhas[2].minimo = AteBloco(50);
  linhas[2].maximo = AteBloco(50) + tempos::PausaLeituraVaziaBloco + Folga;
  linhas[3].nome = "calada na versão";
  linhas[3].impressora = 3;
  linhas[3].deteccao = Deteccao::NaoIdentificada;
  linhas[3].minimo = AteIdentificar + tempos::LimiteRespostaRede;
  linhas[4].nome = "porta fechada";
  linhas[4].porta = PortaFechada(contexto);
  linhas[4].conexaoFalha = MotivoFalhaConexao(asio::error::connection_refused);
  linhas[4].maximo = tempos::LimiteConexaoRede;  // refused at once, not at the bound
  linhas[5].nome = "ninguém responde";
  linhas[5].porta = surdo.local_endpoint().port();
  linhas[5].conexaoFalha = MotivoFalhaConexao(asio::error::timed_out);
  linhas[5].minimo = tempos::LimiteConexaoRede;
  // The connection is found closed before the first model query or by its read: no verdict.
  linhas[6].nome = "desliga ao aceitar";
  linhas[6].porta = rude.local_endpoint().port();
  linhas[6].deteccao = Deteccao::ConexaoPerdida;
  linhas[6].minimo = tempos::PausaAntesIdentificacao;
  linhas[7].nome = "outra saudável";
  linhas[7].impressora = 4;
  linhas[7].resultado = ResultadoTransferencia::Sucesso;
  linhas[7].minimo = transferencia;
  // Updated as on a clean link, only later by the late reply.
  linhas[8].nome = "em pedaços e atrasada";
  linhas[8].impressora = 5;
  linhas[8].resultado = ResultadoTransferencia::Sucesso;
  linhas[8].minimo = transferencia + 2s;
  for (Linha& l : linhas) {
    if (l.impressora >= 0) l.porta = emulador.Porta(l.impressora);
    if (l.maximo == milliseconds{0}) l.maximo = l.minimo + Folga;
  }

  // Every row at once: connect, identify, and update what was identified. The loop stops once
  // every row has ended: the listeners would keep it going.
  std::size_t terminadas = 0;
  for (Linha& l : linhas) {
    l.link = std::make_unique<LinkEventos>(contexto);
    l.inicio = Clock::now();
    const auto termina = [&l, &terminadas, &linhas, &contexto] {
      l.fim = Clock::now();
      l.terminou = true;
      l.link->FechaConexao();
      if (++terminadas == linhas.size()) contexto.stop();
    };
    l.link->Conecta(l.endereco, l.porta, [&l, &imagem, termina](const std::string& motivo) {
      l.motivo = motivo;
      if (!motivo.empty()) return termina();
      l.identificacao = std::make_unique<MaquinaIdentificacao>(
          zq417::Identificacao{}, InicioIdentificacao::PassagemDeDeteccao);
      l.link->Conduz(*l.identificacao, nullptr, [&l, &imagem, termina] {
        l.deteccaoVista = l.identificacao->Veredito();
        if (*l.deteccaoVista != Deteccao::Identificada) return termina();
        const auto& data = l.identificacao->Resultado().DataImpr;
        l.transferencia = std::make_unique<MaquinaTransferencia>(
            imagem,
            std::span<const std::uint8_t, TamDataImpr>(
                reinterpret_cast<const std::uint8_t*>(data.data()), TamDataImpr),
            ViaLink::Rede);
        l.link->Conduz(*l.transferencia, nullptr, [&l, termina] {
          l.resultadoVisto = l.transferencia->Resultado();
          termina();
        });
      });
    });
  }
  milliseconds maisLonga{0};
  for (const Linha& l : linhas) maisLonga = std::max(maisLonga, l.maximo);
  contexto.run_for(maisLonga + Folga);
  const nlohmann::json registro = emulador.Registro();
  EXPECT_TRUE(registro["errors"].empty()) << registro["errors"];

  for (const Linha& l : linhas) {
    SCOPED_TRACE(l.nome);
    ASSERT_TRUE(l.terminou);
    EXPECT_EQ(l.motivo, l.conexaoFalha);
    if (l.conexaoFalha.empty()) {
      ASSERT_TRUE(l.deteccaoVista);
      EXPECT_EQ(*l.deteccaoVista, l.deteccao);
    }
    EXPECT_EQ(l.resultadoVisto, l.resultado);
    const auto duracao = l.fim - l.inicio;
    EXPECT_GE(duracao, l.minimo);
    EXPECT_LE(duracao, l.maximo);
    if (l.impressora < 0) continue;
    // The image is whole exactly when success is reported.
    const Bytes recebida = emulador.Recebida(l.impressora);
    const bool sucesso = l.resultadoVisto == ResultadoTransferencia::Sucesso;
    EXPECT_EQ(!recebida.empty(), sucesso);
    if (sucesso) {
      // Every block written once: no reply was judged but the one to its own packet.
      int escritas = 0;
      for (const auto& p : registro["packets"])
        if (p["printer"] == l.impressora && p["kind"] == "block") ++escritas;
      EXPECT_EQ(escritas, Blocos);
      ASSERT_EQ(recebida.size(), static_cast<std::size_t>(Blocos) * TamBloco);
      EXPECT_TRUE(std::equal(substituta.begin(), substituta.end(), recebida.begin()));
      // The last block is padded with zeros.
      EXPECT_TRUE(std::all_of(recebida.begin() + static_cast<long>(substituta.size()),
                              recebida.end(), [](std::uint8_t b) { return b == 0; }));
    }
  }
  fs::remove_all(pasta);
}

}  // namespace
}  // namespace zq417
