// One printer behaviour, every front end: the window (its controller, over a scripted printer and
// the fake clock) and the command line's drivers (the blocking one on a serial line, the event
// loop's fleet on the network, both over the simulated links in virtual time) must write the same
// line in the history, give the same result, and exit with the same code. The outcomes are decided
// once, by the visit; this table holds the front ends to it, so that one cannot drift from the
// other (an unknown state written in update mode by one and not by the other, the printer's
// version bytes turned into text two ways).
#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/Acompanhamento.h"
#include "cli/Atualizar.h"
#include "cli/Frota.h"
#include "cli/FrotaEventosDe.h"
#include "cli/Parada.h"
#include "controller/ControladorJanela.h"
#include "printer/ConducaoVisita.h"
#include "protocol/Catalogo.h"
#include "simulacao/LacoVirtual.h"
#include "simulacao/RedeSimulada.h"
#include "simulacao/RedeVirtual.h"
#include "tests/apoio/Esquema.h"
#include "tests/apoio/FirmwareSubstituto.h"
#include "tests/apoio/ImpressoraFalsa.h"
#include "tests/apoio/MapaFalso.h"
#include "tests/apoio/PortaFalsa.h"
#include "tests/apoio/RelogioFalso.h"
#include "tests/apoio/RoteiroEmulador.h"
#include "tests/apoio/VigiaFalso.h"
#include "tests/apoio/VisaoFalsa.h"
#include "tests/standin/ImagensSubstitutas.h"
#include "update/Historico.h"
#include "visit/RelatorioVisita.h"

namespace zq417 {
namespace {

using C = ResultadoComando;

constexpr const char* NomePorta = "COM5";
constexpr const char* CaminhoSimulado = "/dev/ttyACM0";
constexpr const char* Endereco = "127.0.0.1";
constexpr int Porta = 9100;

// When the command line is told to stop (Ctrl-C).
enum class Interrupcao {
  Nenhuma,
  NaPergunta,  // while the question waits: before the printer hears of an update
  NaEntrada,   // as the entry packet goes: past the point of no return, waited out
};

// What a printer does, in the emulator's words, and what the program has for it.
struct Comportamento {
  std::string nome;
  std::vector<std::string> roteiro;
  std::vector<bool> vias = {false, true};  // over a serial line, over the network
  bool rede = false;                       // the run's: on the network (else on a serial port)
  bool presente = true;                    // there is a printer at the target at all
  std::string versao = "03.10.00";
  std::string data = "01/02/2016 10:20:30";
  std::string erroImagem;  // the program has no usable image for the printer's model: why
  C esperado;              // the outcome every front end must come to
  // The window acts only on a printer it identified and may update: for the others it offers no
  // update, and so writes no line.
  bool janela = true;
  Interrupcao interrupcao = Interrupcao::Nenhuma;
  // Its words name the link (a port that did not open, a connection refused): alike over each
  // link only apart from them.
  bool palavrasDaLigacao = false;
};

// The command line's front end, told to stop just as a printer enters update mode.
class FrenteQueInterrompe final : public FrenteVisita {
 public:
  FrenteQueInterrompe(FrenteVisita& frente, std::function<void()> interrompe)
      : frente_(frente), interrompe_(std::move(interrompe)) {}
  void EntraEmModo(const RelatorioVisita& r) override {
    if (interrompe_) interrompe_();
    frente_.EntraEmModo(r);
  }
  void SaiDeModo(const RelatorioVisita& r) override { frente_.SaiDeModo(r); }
  void Mostra(const RelatorioVisita& r, const ProgressoVisita& p) override { frente_.Mostra(r, p); }
  void Registra(const RelatorioVisita& r) override { frente_.Registra(r); }

 private:
  FrenteVisita& frente_;
  std::function<void()> interrompe_;
};

// The window's hold on the computer: not this test's business (the controller's tests follow it).
class TravaLivre final : public TravaEnergia {
 public:
  bool Toma(std::string*) override { return true; }
  void Solta() override {}
};

// The scripted printer's connection, whose "drop" is the cable pulled, as the emulator's is: the
// receive that meets it fails with the system's words for a reset, not a hang-up's quiet end.
class ConexaoQueCai final : public ConexaoRede {
 public:
  explicit ConexaoQueCai(teste::ImpressoraFalsa& impressora) : falsa_(impressora) {}
  int SendBuf(const std::uint8_t* dados, int n) override { return falsa_.SendBuf(dados, n); }
  int ReceiveBuf(std::uint8_t* destino, int n, std::chrono::milliseconds limite) override {
    const int r = falsa_.ReceiveBuf(destino, n, limite);
    if (r == FechadaPeloParceiro) throw ErroDeSocket(ECONNRESET, "recv");
    return r;
  }
  int RecebeSemEsperar(std::uint8_t* destino, int n) override {
    return falsa_.RecebeSemEsperar(destino, n);
  }
  bool Conectada() const override { return falsa_.Conectada(); }
  void Interrompe() override { falsa_.Interrompe(); }

 private:
  teste::ConexaoFalsa falsa_;
};

// What one front end made of the visit: its line of the history (time and duration aside, which
// no two runs share) and, on the command line, its --json object. Null when it wrote none.
struct Saidas {
  nlohmann::json historico;
  nlohmann::json json;
};

nlohmann::json SemTempos(const std::string& linha) {
  nlohmann::json j = nlohmann::json::parse(linha);
  j.erase("time");
  j.erase("duration_s");
  return j;
}

// The history the front ends' lines are made into: a file of the test's own.
class HistoricoDoTeste {
 public:
  explicit HistoricoDoTeste(const std::string& nome)
      : arquivo_(std::filesystem::path(::testing::TempDir()) /
                 ("zq417-equivalencia-" + std::to_string(::getpid()) + "-" + nome + ".jsonl")),
        historico_("zq417", arquivo_) {
    std::filesystem::remove(arquivo_);
  }
  ~HistoricoDoTeste() { std::filesystem::remove(arquivo_); }
  const Historico& Escritor() const { return historico_; }
  std::vector<std::string> Linhas() const {
    std::vector<std::string> linhas;
    std::ifstream f(arquivo_);
    for (std::string linha; std::getline(f, linha);) linhas.push_back(linha);
    return linhas;
  }

 private:
  std::filesystem::path arquivo_;
  Historico historico_;
};

// The printer of the simulated network, as `c` says it behaves.
sim::ConfigImpressora ConfigDe(const Comportamento& c) {
  sim::ConfigImpressora config;
  teste::Configura(config, c.roteiro);
  config.versao = c.versao;
  config.data = c.data;
  return config;
}

// What the command line makes of a concluded visit: its --json object, with the history's failure
// as the run puts it there, and the line it wrote.
Saidas Resultado(const MaquinaVisita& visita, cli::Acompanhamento& acompanhamento,
                 const HistoricoDoTeste& historico) {
  Saidas s;
  RelatorioVisita r = visita.Relatorio();
  r.erroHistorico = acompanhamento.ErroHistorico(visita.Relatorio());
  s.json = nlohmann::json::parse(
      JsonDaVisita(r).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  EXPECT_EQ(s.json["exit_code"], r.Saida());
  const auto linhas = historico.Linhas();
  EXPECT_LE(linhas.size(), 1u);
  if (!linhas.empty()) s.historico = SemTempos(linhas.front());
  return s;
}

// --- The command line on a serial port: the blocking driver over the simulated line -----------

Saidas PelaLinhaSerial(const Comportamento& c) {
  simulacao::LacoVirtual laco;
  simulacao::RedeSimulada rede(laco, 417, 1, false, false);
  rede.perturbacoes = simulacao::Perturbacoes::Nenhuma();
  const sim::ConfigImpressora config = ConfigDe(c);
  if (c.presente) rede.PoeNaSerial(0, CaminhoSimulado, config);
  simulacao::RelogioVirtual relogio(laco);
  Impressora impressora(rede.AbridorSerial());
  const Destino destino = Destino::PortaSerial(NomePorta, CaminhoSimulado);
  const auto firmware =
      std::make_shared<const FirmwareDisponivel>(teste::FirmwareSubstituto(c.erroImagem));
  MaquinaVisita visita(cli::OpcoesPara(cli::OpcoesDasVisitas({}, *firmware), destino));
  HistoricoDoTeste historico("serial");
  cli::Acompanhamento acompanhamento(nullptr, false, 10, &historico.Escritor());
  Cancelamento cancelamento;
  FrenteQueInterrompe frente(acompanhamento, [&] {
    if (c.interrupcao == Interrupcao::NaEntrada) cancelamento.Pede();
  });
  CondutorVisita condutor(visita, impressora, destino, relogio, FonteDe(firmware), frente,
                          cancelamento);
  // As the command line's run does: identified, then "yes" to every printer that waits for it.
  if (condutor.Conduz()) {
    if (c.interrupcao == Interrupcao::NaPergunta) cancelamento.Pede();
    condutor.Responde(true);
    EXPECT_FALSE(condutor.Conduz());
  }
  impressora.Fecha();
  laco.Roda(nullptr);
  return Resultado(visita, acompanhamento, historico);
}

// --- The command line's network fleet: the event loop over the simulated network ---------------

// The fleet's loop in virtual time: its links on the simulated network, its clock the loop's.
struct LacoVirtualDaFrota {
  using Rede = simulacao::RedeVirtual;
  explicit LacoVirtualDaFrota(simulacao::RedeSimulada& rede) : rede(rede) {}
  simulacao::RedeSimulada& Contexto() { return rede; }
  asio::io_context& Executor() { return rede.Laco().Contexto(); }
  void Roda(const std::function<bool()>& terminou) { rede.Laco().Roda(terminou); }
  Instante Agora() const { return rede.Laco().Agora(); }
  simulacao::RedeSimulada& rede;
};

Saidas PelaFrotaEmEventos(const Comportamento& c) {
  simulacao::LacoVirtual laco;
  simulacao::RedeSimulada rede(laco, 417, 1, false, false);
  rede.perturbacoes = simulacao::Perturbacoes::Nenhuma();
  const sim::ConfigImpressora config = ConfigDe(c);
  if (c.presente)
    rede.PoeNaRede(0, Endereco, Porta, config);
  else
    rede.Recusa(Endereco, Porta);
  const Destino destino = Destino::Rede(Endereco, Porta);
  const auto firmware =
      std::make_shared<const FirmwareDisponivel>(teste::FirmwareSubstituto(c.erroImagem));
  HistoricoDoTeste historico("frota");
  cli::Acompanhamento acompanhamento(nullptr, false, 10, &historico.Escritor());
  std::function<void()> interrompe;
  FrenteQueInterrompe frente(acompanhamento, [&] {
    if (c.interrupcao == Interrupcao::NaEntrada) interrompe();
  });
  Saidas s;
  {
    cli::FrotaEventosDe<LacoVirtualDaFrota> frota(
        {destino}, 0, cli::OpcoesDasVisitas({}, *firmware), FonteDe(firmware), frente, rede);
    interrompe = [&frota] { frota.Interrompe(); };
    // As the command line's run does: every printer identified, then "yes" to those that wait.
    frota.Identifica();
    if (c.interrupcao == Interrupcao::NaPergunta) frota.Interrompe();
    frota.Atualiza(true);
    const MaquinaVisita& visita = *frota.visitas.front();
    EXPECT_TRUE(visita.Concluiu());
    s = Resultado(visita, acompanhamento, historico);
  }
  laco.Roda(nullptr);
  return s;
}

// --- The window: its controller, a fake view and a scripted printer on the fake clock ----------

Saidas PelaJanela(const Comportamento& c) {
  teste::RoteiroSerial roteiro;
  teste::ImpressoraFalsa impressora;
  impressora.Roteiriza(c.roteiro);
  impressora.versao = ":" + c.versao + " - " + c.data;
  impressora.responde = [&roteiro](const teste::Bytes& r) { roteiro.Responde(r); };
  roteiro.impressora = [&impressora](const teste::Bytes& p) { impressora.Recebe(p); };

  auto mapa = std::make_unique<teste::MapaFalso>();
  if (c.presente && !c.rede)
    mapa->valores.push_back({std::string("\\Device\\thcdcacm0"), std::string(NomePorta)});
  teste::VigiaFalso vigia;
  teste::RelogioFalso relogio;
  teste::VisaoFalsa visao;
  HistoricoDoTeste historico("janela");
  std::vector<RegistroHistorico> registros;

  AmbienteJanela a;
  a.mapa = std::move(mapa);
  a.vigia = vigia.Fabrica();
  a.relogioPausas = &relogio;
  a.abreSerial = [&](const std::string& caminho, std::uint32_t,
                     std::string* erro) -> std::unique_ptr<PortaSerial> {
    if (!c.presente || c.rede || caminho != std::string("\\\\.\\") + NomePorta) {
      if (erro) *erro = "Arquivo não encontrado.";
      return nullptr;
    }
    return std::make_unique<teste::PortaFalsa>(roteiro);
  };
  a.conecta = [&](const std::string& endereco, int porta,
                  std::string* motivo) -> std::unique_ptr<ConexaoRede> {
    if (!c.presente || !c.rede || endereco != Endereco || porta != Porta) {
      if (motivo) *motivo = "Conexão recusada";
      return nullptr;
    }
    return std::make_unique<ConexaoQueCai>(impressora);
  };
  a.firmware = [&c] { return teste::FirmwareSubstituto(c.erroImagem); };
  a.historico = [&registros](const RegistroHistorico& r) { registros.push_back(r); };
  a.fios = [](std::function<void()> corpo) { return std::thread(std::move(corpo)); };
  a.trava = std::make_unique<TravaLivre>();

  ControladorJanela janela(visao, std::move(a));
  janela.Inicia();
  EXPECT_TRUE(visao.RodaAte([&] { return !janela.DeteccaoPendente(); }));
  if (c.rede) {
    janela.btConectarClick(Endereco, std::to_string(Porta));
    EXPECT_TRUE(visao.RodaAte([&] { return !janela.DeteccaoPendente(); }));
  }
  if (visao.Habilitado(Controle::btEnviar)) {
    visao.confirma = true;
    janela.btEnviarClick();
    EXPECT_TRUE(visao.RodaAte([&] { return !janela.TransferenciaEmCurso(); }));
  }
  janela.FormDestroy();

  Saidas s;
  EXPECT_LE(registros.size(), 1u);
  if (!registros.empty()) s.historico = SemTempos(historico.Escritor().Linha(registros.front()));
  return s;
}

// Every outcome of identification, and every outcome of the transfer a printer can bring about;
// each over a serial line and over the network unless it is one link's own.
std::vector<Comportamento> Tabela() {
  const auto Linha = [](std::string nome, std::vector<std::string> roteiro, C esperado) {
    Comportamento c;
    c.nome = std::move(nome);
    c.roteiro = std::move(roteiro);
    c.esperado = esperado;
    return c;
  };
  const auto Rede = [&](std::string nome, std::vector<std::string> roteiro, C esperado) {
    Comportamento c = Linha(std::move(nome), std::move(roteiro), esperado);
    c.vias = {true};
    return c;
  };
  Comportamento latin1 = Linha("versão em Latin-1", {}, C::Atualizada);
  // Bytes of the printer's that are no UTF-8: one conversion into text, whoever writes it.
  latin1.versao = "03.10.0\xE9";
  Comportamento atual = Linha("já atualizada", {}, C::JaAtualizada);
  atual.versao = "03.20.00";
  atual.data = "04/10/2017 08:00:00";
  atual.janela = false;
  Comportamento ausente = Linha("não encontrada", {}, C::NaoEncontrada);
  ausente.presente = false;
  ausente.palavrasDaLigacao = true;
  ausente.janela = false;
  Comportamento calada = Linha("não identificada", {"model=silence"}, C::NaoIdentificada);
  calada.janela = false;
  Comportamento semImagem = Linha("sem imagem utilizável", {}, C::ErroImagem);
  semImagem.erroImagem = "a imagem do modelo 20001 não confere com o catálogo";
  semImagem.janela = false;  // the window says so at identification, and offers nothing
  Comportamento naPergunta = Linha("parada na pergunta", {}, C::Cancelada);
  naPergunta.interrupcao = Interrupcao::NaPergunta;
  Comportamento naEntrada = Linha("parada na entrada", {}, C::Atualizada);
  naEntrada.interrupcao = Interrupcao::NaEntrada;
  return {
      Linha("atualizada", {}, C::Atualizada),
      naPergunta,
      naEntrada,
      latin1,
      atual,
      ausente,
      calada,
      semImagem,
      Linha("versão calada na confirmação", {"version.2=silence"}, C::Falhou),
      Linha("entrada calada", {"entry=silence"}, C::EstadoDesconhecido),
      Linha("pronto que não vem", {"ready=silence"}, C::FalhouEmModoAtualizacao),
      Linha("cabeçalho 15 04", {"header.1=hex:1504"}, C::FalhouEmModoAtualizacao),
      Linha("cabeçalho calado", {"header.1=silence"}, C::FalhouEmModoAtualizacao),
      Linha("cabeçalho 15 02 sempre", {"header=hex:1502"}, C::FalhouEmModoAtualizacao),
      Linha("bloco 15 04", {"block.1.1=hex:1504"}, C::FalhouEmModoAtualizacao),
      Linha("bloco 15 04 depois de 15 01", {"block.1.1=hex:1501", "block.1.2=hex:1504"},
            C::FalhouEmModoAtualizacao),
      Linha("bloco 15 04 depois de 15 02", {"block.1.1=hex:1502", "block.1.2=hex:1504"},
            C::FalhouEmModoAtualizacao),
      Linha("bloco calado", {"block.2.1=silence"}, C::FalhouEmModoAtualizacao),
      Linha("bloco 15 01 sempre", {"block.1=hex:1501"}, C::FalhouEmModoAtualizacao),
      Linha("bloco 15 03 sempre", {"block.1=hex:1503"}, C::FalhouEmModoAtualizacao),
      Linha("fim 15 04", {"end=hex:1504"}, C::FalhouEmModoAtualizacao),
      Linha("fim 15 01", {"end=hex:1501"}, C::FalhouEmModoAtualizacao),
      // The command line makes a connection found dropped before the update anew, once: a
      // printer that drops it again is left as it was.
      Rede("queda antes da entrada", {"version.2=drop", "version.3=drop"}, C::Falhou),
      Rede("queda na entrada", {"entry=drop"}, C::EstadoDesconhecido),
      Rede("queda em modo de atualização", {"block.1.1=drop"}, C::FalhouEmModoAtualizacao),
  };
}

TEST(EquivalenciaVisitas, JanelaELinhaDeComandoEscrevemOMesmoDeCadaDesfecho) {
  // A printer in update mode keeps the program's stop waiting: its words go nowhere here.
  cli::Parada::DoPrograma().DefineSaida([](const std::string&) {});
  // Every --json object of every outcome, for the schema's maintained validator at the end.
  std::vector<std::pair<std::string, nlohmann::json>> objetos;
  for (Comportamento c : Tabela()) {
    // The command line's line of each link, its target aside: the blocking driver and the event
    // loop must tell the same printer behaviour alike.
    std::vector<nlohmann::json> porVia;
    for (const bool rede : c.vias) {
      c.rede = rede;
      SCOPED_TRACE(c.nome + (rede ? " (rede)" : " (serial)"));
      // The command line drives a serial port with the blocking driver, the network on its loop.
      const Saidas cli = rede ? PelaFrotaEmEventos(c) : PelaLinhaSerial(c);
      const Saidas janela = PelaJanela(c);
      const DescricaoComando& d = Descreve(c.esperado);
      porVia.push_back(cli.historico);
      porVia.back().erase("target");
      if (c.palavrasDaLigacao) porVia.back().erase("message");

      // The command line writes a line for every printer it visited, and its object says the
      // same.
      if (cli.historico.is_null()) {
        ADD_FAILURE() << "the command line wrote no line";
        continue;
      }
      objetos.emplace_back("update", cli.json);
      EXPECT_EQ(cli.json["result"], d.json) << cli.json.dump();
      EXPECT_EQ(cli.json["exit_code"], d.saida);
      for (const char* campo :
           {"target", "model", "code", "old_version", "old_date", "image", "result", "exit_code",
            "message", "next_step", "resends", "restarts", "verified_date"})
        EXPECT_EQ(cli.historico.value(campo, nlohmann::json()),
                  cli.json.value(campo, nlohmann::json()))
            << campo;

      // The window's stop is its closing, which says so in words of its own: the controller's
      // tests follow it.
      if (c.interrupcao != Interrupcao::Nenhuma) continue;
      if (!c.janela) {
        EXPECT_TRUE(janela.historico.is_null()) << janela.historico.dump();
        continue;
      }
      // The window's line is the command line's, word for word.
      if (janela.historico.is_null()) {
        ADD_FAILURE() << "the window wrote no line";
        continue;
      }
      // Shown as what the window would have to change to write the command line's line.
      EXPECT_EQ(janela.historico, cli.historico)
          << nlohmann::json::diff(janela.historico, cli.historico)
                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    for (std::size_t k = 1; k < porVia.size(); ++k)
      EXPECT_EQ(porVia[k], porVia[0])
          << c.nome << ": "
          << nlohmann::json::diff(porVia[k], porVia[0])
                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }

  const std::filesystem::path lista = std::filesystem::path(::testing::TempDir()) /
                                      ("zq417-equivalencia-" + std::to_string(::getpid()) + ".tsv");
  teste::ValidaNoEsquema(objetos, lista);
  std::filesystem::remove(lista);
}

}  // namespace
}  // namespace zq417
