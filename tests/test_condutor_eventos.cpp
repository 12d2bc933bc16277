// The event-loop driver over loopback TCP: a read means what the link's network read means (one
// receive into a receive area never cleared, bounded; nothing read after a time-out, a hang-up or
// a failed receive), a failed send is LinkFalhou; and a small fleet on one loop against emulated
// printers and dead addresses, each printer ending with its own outcome within its bound, its image
// whole exactly when success is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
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
  struct Etapa {
    std::function<void()> impressora;  // what the printer does before the machine goes on
    Acoes acoes;
  };
  struct Nota {
    Evento::Tipo tipo;
    int lidos;
    Bytes area;  // the reply area's first 120 bytes
    std::string motivo;
    Instante agora;
  };

  explicit MaquinaRoteiro(std::vector<Etapa> roteiro) : roteiro_(std::move(roteiro)) {}

  Acoes Trata(const Evento& evento) override {
    Nota nota{evento.tipo, evento.lidos, {}, std::string(evento.motivo), evento.agora};
    if (evento.area.size() >= 120) nota.area.assign(evento.area.begin(), evento.area.begin() + 120);
    notas.push_back(std::move(nota));
    if (proximo_ == roteiro_.size()) throw std::logic_error("the script has ended");
    Etapa& passo = roteiro_[proximo_++];
    if (passo.impressora) passo.impressora();
    concluiu_ = passo.acoes.Final().tipo == Acao::Tipo::Conclusao;
    return passo.acoes;
  }
  bool Concluiu() const override { return concluiu_; }

  std::vector<Nota> notas;

 private:
  std::vector<Etapa> roteiro_;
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
  }
  // Runs `maquina` to its end.
  void Roda(MaquinaRoteiro& maquina) {
    bool fim = false;
    link.Conduz(maquina, nullptr, [&fim] { fim = true; });
    contexto.restart();
    while (!fim) contexto.run_one();
  }
  // The printer's side: sends `bytes` now.
  std::function<void()> Envia(Bytes bytes) {
    return [this, bytes] { asio::write(impressora, asio::buffer(bytes)); };
  }
  static Bytes Sequencia(int n, std::uint8_t primeiro) {
    Bytes b(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
      b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(primeiro + i);
    return b;
  }
  // `esperada` at the start of the area, and zeros (as the area starts) from 100 on.
  static void AreaComeca(const MaquinaRoteiro::Nota& nota, const Bytes& esperada) {
    ASSERT_EQ(nota.area.size(), 120u);
    EXPECT_EQ(Bytes(nota.area.begin(), nota.area.begin() + static_cast<long>(esperada.size())),
              esperada);
    EXPECT_EQ(Bytes(nota.area.begin() + 100, nota.area.end()), Bytes(20, 0))
        << "a read copies the receive area's 100 bytes, never more";
  }

  asio::io_context contexto;
  tcp::acceptor escuta{contexto};
  tcp::socket impressora{contexto};
  LinkEventos link{contexto};
  const Bytes ping{0x1B, 0xC7};
};

TEST_F(LeituraDeRede, CadaLeituraComoALeituraDoLink) {
  const Bytes cem = Sequencia(100, 1);
  MaquinaRoteiro maquina({
      {nullptr, Acao::Escreve(ping)},
      // The packet arrived whole; the printer answers with 100 bytes.
      {[&] {
         Bytes recebido(2);
         asio::read(impressora, asio::buffer(recebido));
         EXPECT_EQ(recebido, ping);
         Envia(cem)();
       },
       Acoes({Passo::Pausa(20ms)}, Acao::Le())},
      {Envia({0x06, 0x00}), Acoes({Passo::Pausa(20ms)}, Acao::Le())},
      // Nothing comes: the read waits its limit.
      {nullptr, Acao::Le()},
      // The connection outlives a read that ran out of time.
      {Envia({0x15, 0x02}), Acoes({Passo::Pausa(20ms)}, Acao::Le())},
      {[&] { impressora.close(); }, Acoes({Passo::Pausa(20ms)}, Acao::Le())},
      // Hung up: a send sends nothing, a read brings nothing, at once.
      {nullptr, Acao::Escreve(ping)},
      {nullptr, Acao::Le()},
      {nullptr, Acao::Conclusao()},
  });
  Roda(maquina);

  const auto& n = maquina.notas;
  ASSERT_EQ(n.size(), 9u);
  EXPECT_EQ(n[1].tipo, Evento::Tipo::Escreveu);
  // 100 bytes received.
  EXPECT_EQ(n[2].tipo, Evento::Tipo::Leu);
  EXPECT_EQ(n[2].lidos, 1);
  AreaComeca(n[2], cem);
  // Two bytes received: the other 98 are what the receive area held.
  EXPECT_EQ(n[3].lidos, 1);
  Bytes duas = cem;
  duas[0] = 0x06;
  duas[1] = 0x00;
  AreaComeca(n[3], duas);
  // Time out: nothing read, the area as it was, after the receive limit.
  EXPECT_EQ(n[4].lidos, 0);
  AreaComeca(n[4], duas);
  EXPECT_GE(n[4].agora - n[3].agora, tempos::LimiteRecepcaoRede);
  EXPECT_EQ(n[5].lidos, 1);
  Bytes recusa = cem;
  recusa[0] = 0x15;
  recusa[1] = 0x02;
  AreaComeca(n[5], recusa);
  // The printer hung up.
  EXPECT_EQ(n[6].lidos, 0);
  AreaComeca(n[6], recusa);
  EXPECT_FALSE(link.Aberto());
  EXPECT_EQ(n[7].tipo, Evento::Tipo::Escreveu);
  EXPECT_EQ(n[8].lidos, 0);
  AreaComeca(n[8], recusa);
  EXPECT_LT(n[8].agora - n[6].agora, tempos::LimiteRecepcaoRede) << "no wait on a closed link";
}

TEST_F(LeituraDeRede, EnvioQueFalhaDerrubaOLink) {
  MaquinaRoteiro maquina({
      // The printer resets the connection.
      {[&] {
         impressora.set_option(asio::socket_base::linger(true, 0));
         impressora.close();
       },
       Acoes({Passo::Pausa(50ms)}, Acao::Escreve(ping))},
      {nullptr, Acao::Le()},
      {nullptr, Acao::Conclusao()},
  });
  Roda(maquina);
  const auto& n = maquina.notas;
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[1].tipo, Evento::Tipo::LinkFalhou);
  EXPECT_NE(n[1].motivo.find("on API 'send'"), std::string::npos) << n[1].motivo;
  EXPECT_EQ(n[2].tipo, Evento::Tipo::Leu);
  EXPECT_EQ(n[2].lidos, 0);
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
      {"--on", "1:block.112=silence", "--on", "2:block.50=drop", "--on", "3:version=silence"}, 5);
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
      AteBloco(112) + tempos::LimiteRecepcaoRede + tempos::PausaLeituraVaziaBloco;
  std::vector<Linha> linhas(8);
  linhas[0].nome = "saudável";
  linhas[0].impressora = 0;
  linhas[0].resultado = ResultadoTransferencia::Sucesso;
  linhas[0].minimo = transferencia;
  linhas[1].nome = "calada no bloco 112";
  linhas[1].impressora = 1;
  linhas[1].resultado = ResultadoTransferencia::ImpressoraNaoResponde;
  linhas[1].minimo = calada;
  linhas[2].nome = "desliga no bloco 50";
  linhas[2].impressora = 2;
  linhas[2].resultado = ResultadoTransferencia::ImpressoraNaoResponde;
  linhas[2].minimo = AteBloco(50) + tempos::PausaLeituraVaziaBloco;
  linhas[3].nome = "calada na versão";
  linhas[3].impressora = 3;
  linhas[3].deteccao = Deteccao::NaoIdentificada;
  linhas[3].minimo = AteIdentificar + tempos::LimiteRecepcaoRede;
  linhas[4].nome = "porta fechada";
  linhas[4].porta = PortaFechada(contexto);
  linhas[4].conexaoFalha = MotivoFalhaConexao(asio::error::connection_refused);
  linhas[4].maximo = tempos::LimiteConexaoRede;  // refused at once, not at the bound
  linhas[5].nome = "ninguém responde";
  linhas[5].porta = surdo.local_endpoint().port();
  linhas[5].conexaoFalha = MotivoFalhaConexao(asio::error::timed_out);
  linhas[5].minimo = tempos::LimiteConexaoRede;
  linhas[6].nome = "desliga ao aceitar";
  linhas[6].porta = rude.local_endpoint().port();
  linhas[6].deteccao = Deteccao::NaoIdentificada;
  // The first model query goes, its read finds the connection closed, and the second is not sent.
  linhas[6].minimo = tempos::PausaAntesIdentificacao + 2 * tempos::PausaConsulta;
  linhas[7].nome = "outra saudável";
  linhas[7].impressora = 4;
  linhas[7].resultado = ResultadoTransferencia::Sucesso;
  linhas[7].minimo = transferencia;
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
  contexto.run_for(transferencia + 2 * Folga);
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
