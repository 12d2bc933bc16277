// What a printer, a cable and a network can do to an update, tried end to end: zq417 update against
// emulated printers over a pseudo-terminal and over loopback TCP, one row a fault, all rows at
// once. Each row's run must end within its bound with its exit code and its result; from the
// emulator's own record, the image must be whole whenever success was reported, no block may
// follow an error ending, and resends stay bounded. Over TCP the network's own faults (replies in
// pieces, a late reply, a hang-up) must leave the update exactly as on a clean link.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "protocol/Catalogo.h"
#include "tests/apoio/EmuladorExterno.h"
#include "tests/apoio/Processo.h"
#include "tests/standin/ImagensSubstitutas.h"
#include "update/Transferencia.h"

namespace zq417 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using teste::EmuladorExterno;
using teste::Processo;
using teste::Programa;

enum class Via { Pty, Tcp };
constexpr int Blocos = 225;  // the 20001 stand-in

// How the run should end.
enum class Fim { Atualizada, FalhaEmModo, EstadoDesconhecido };

struct Linha {
  std::string nome;
  Via via = Via::Pty;
  std::vector<std::string> emulador;  // the emulator's extra arguments: the fault
  Fim esperado;
  std::optional<int> blocoDoErro;   // an error ending at this block: nothing after it
  bool cabecalhoRecusado = false;   // an error ending at the header: no block at all
  bool restarts = false;            // the run starts again from block 0 once
  bool fimDoPronto = false;         // the ready text never comes: the longest bound
  bool umaEscritaPorBloco = false;  // no block written twice
  bool comoLinkLimpo = false;       // every block written once and one header, as on a clean link
  bool fimEscrito = false;          // the end packet was written (and refused)
  std::string mensagem;             // what the report's message begins with
  std::optional<std::chrono::seconds> limite;  // a bound of its own, tighter than the link's
};

Linha Nova(std::string nome, Via via, std::vector<std::string> emulador, Fim esperado) {
  Linha l;
  l.nome = std::move(nome);
  l.via = via;
  l.emulador = std::move(emulador);
  l.esperado = esperado;
  return l;
}

// What a fault at one stage leads to, as the protocol says.
std::vector<Linha> Tabela() {
  struct Comportamento {
    const char* nome;
    const char* resposta;
  };
  const Comportamento comportamentos[] = {
      {"silêncio", "silence"}, {"lixo", "garbage"},   {"queda", "drop"},     {"15 01", "hex:1501"},
      {"15 02", "hex:1502"},   {"15 03", "hex:1503"}, {"15 04", "hex:1504"}, {"15 05", "hex:1505"},
  };
  std::vector<Linha> linhas;
  for (const Via via : {Via::Pty, Via::Tcp}) {
    const std::string v = via == Via::Pty ? "pty" : "tcp";
    for (const auto& c : comportamentos) {
      const std::string r = c.resposta;
      // The header: 06 00 goes on; 15 04 and silence end it; 15 02 writes it again; any other
      // reply, as any other reply, goes on to the blocks.
      {
        Linha l = Nova(v + " cabeçalho " + c.nome, via, {"--on", "header.1=" + r}, Fim::Atualizada);
        if (r == "silence" || r == "drop" || r == "hex:1504") {
          l.esperado = Fim::FalhaEmModo;
          l.cabecalhoRecusado = true;
        }
        linhas.push_back(l);
      }
      // A block's first writing: resends and a restart end well; silence, a drop and 15 04 end
      // the run there.
      for (const int bloco : {0, Blocos / 2, Blocos - 1}) {
        Linha l = Nova(v + " bloco " + std::to_string(bloco) + " " + c.nome, via,
                       {"--on", "block." + std::to_string(bloco) + ".1=" + r}, Fim::Atualizada);
        if (r == "silence" || r == "drop" || r == "hex:1504") {
          l.esperado = Fim::FalhaEmModo;
          l.blocoDoErro = bloco;
        }
        l.restarts = r == "hex:1503";
        linhas.push_back(l);
      }
      // The end packet: only 06 00 is success. Over a serial line no reply at all is too (the
      // last block's 06 00 is still in the reply area); a pseudo-terminal whose other side is
      // gone fails its reads. Over TCP nothing but the end's own reply is judged.
      {
        Linha l = Nova(v + " fim " + c.nome, via, {"--on", "end=" + r}, Fim::FalhaEmModo);
        if (r == "silence" && via == Via::Pty) l.esperado = Fim::Atualizada;
        linhas.push_back(l);
      }
    }
    Linha semPronto =
        Nova(v + " pronto que não vem", via, {"--on", "ready=silence"}, Fim::FalhaEmModo);
    semPronto.cabecalhoRecusado = true;
    semPronto.fimDoPronto = true;
    linhas.push_back(semPronto);
    linhas.push_back(Nova(v + " pronto atrasado", via, {"--ready-delay", "8000"}, Fim::Atualizada));
    linhas.push_back(Nova(v + " impressora lenta", via, {"--reply-delay", "60"}, Fim::Atualizada));
  }

  // The network's own faults. A reply in pieces 60 ms apart lands across the pause before its
  // read; a late one comes after three seconds (two retransmissions).
  struct Rede {
    const char* nome;
    std::vector<std::string> emulador;
    Fim esperado;
    const char* mensagem;
  };
  const Rede rede[] = {
      {"identificação em pedaços",
       {"--split", "model=3:60", "--split", "version=3:60"},
       Fim::Atualizada,
       ""},
      {"pronto em pedaços", {"--split", "ready=2:80"}, Fim::Atualizada, ""},
      {"bloco 112 atrasado", {"--late", "block.112.1=3000"}, Fim::Atualizada, ""},
      {"bloco 112 recusado em pedaços",
       {"--on", "block.112.1=hex:1504", "--split", "block.112.1=2:60"},
       Fim::FalhaEmModo,
       "Erro ao transferir arquivo [3]."},
      {"fim recusado em pedaços",
       {"--on", "end=hex:1504", "--split", "end=2:60"},
       Fim::FalhaEmModo,
       "Erro ao transferir arquivo [5]."},
      {"desliga depois da entrada",
       {"--hang-up", "entry"},
       Fim::FalhaEmModo,
       "Conexão com a impressora perdida!"},
      {"entrada calada",
       {"--on", "entry=silence"},
       Fim::EstadoDesconhecido,
       "A impressora não respondeu ao pedido de atualização"},
  };
  for (const Rede& r : rede) {
    Linha l = Nova(std::string("tcp ") + r.nome, Via::Tcp, r.emulador, r.esperado);
    l.mensagem = r.mensagem;
    l.umaEscritaPorBloco = true;
    l.comoLinkLimpo = r.esperado == Fim::Atualizada;
    if (l.nome.find("bloco 112 recusado") != std::string::npos) l.blocoDoErro = 112;
    if (l.nome.find("fim recusado") != std::string::npos) l.fimEscrito = true;
    if (r.esperado == Fim::EstadoDesconhecido || l.nome.find("desliga") != std::string::npos) {
      l.cabecalhoRecusado = true;  // nothing after the entry
      // Over within seconds: the entry's answer, the erase's pause, a lost connection or the
      // bound of one late reply, and a margin.
      l.limite = std::chrono::seconds(25);
    }
    linhas.push_back(l);
  }
  return linhas;
}

// The longest a row may take: twice a clean transfer of its link, plus what its fault costs by the
// protocol (a restart, the ready text's own bound), plus identification. A hang guard with a
// margin, not a speed target.
std::chrono::seconds Limite(const Linha& l) {
  if (l.limite) return *l.limite;
  std::chrono::seconds limite = l.via == Via::Pty ? 60s : 45s;
  if (l.restarts) limite += l.via == Via::Pty ? 40s : 30s;
  if (l.fimDoPronto)
    limite += std::chrono::duration_cast<std::chrono::seconds>(tempos::EsperaProntoMaxima);
  return limite;
}

struct Execucao {
  Linha linha;
  std::unique_ptr<EmuladorExterno> impressora;
  std::unique_ptr<Processo> zq417;
  Clock::time_point inicio;
  std::optional<Clock::duration> duracao;
};

TEST(Falhas, CadaFalhaDaImpressoraEDoCabo) {
  const fs::path pasta = fs::temp_directory_path() / ("zq417-falhas-" + std::to_string(::getpid()));
  fs::remove_all(pasta);
  fs::create_directories(pasta);
  teste::GravaImagensSubstitutas(pasta / "firmware");
  ::setenv("ZQ417_FIRMWARE_DIR", (pasta / "firmware").c_str(), 1);
  const auto certa = teste::GeraImagemSubstituta(*ModeloPorCodigo(20001));

  // Every row at once: the runs mostly wait on the protocol's pauses. A run's end is noted as soon
  // as it is seen, also while later rows are still being started, so a row's time is its own. The
  // rows start 50 ms apart: a hundred sanitized programs started in the same instant on a small
  // machine keep an emulator from answering a serial identification within its short reads, which
  // no printer on a cable meets.
  std::vector<Execucao> execucoes;
  const auto notaFins = [&execucoes] {
    bool todas = true;
    for (auto& e : execucoes) {
      if (e.duracao) continue;
      if (e.zq417->Terminou())
        e.duracao = Clock::now() - e.inicio;
      else
        todas = false;
    }
    return todas;
  };
  for (const Linha& linha : Tabela()) {
    Execucao e{linha, nullptr, nullptr, {}, std::nullopt};
    const std::string id = std::to_string(execucoes.size());
    std::vector<std::string> args{Programa("zq417"), "update", "--yes", "--json"};
    if (linha.via == Via::Pty) {
      e.impressora = std::make_unique<EmuladorExterno>(
          EmuladorExterno::Pty(pasta / ("porta" + id), linha.emulador));
      args.insert(args.end(), {"--serial", (pasta / ("porta" + id)).string()});
    } else {
      e.impressora = std::make_unique<EmuladorExterno>(
          EmuladorExterno::Tcp(pasta / ("tcp" + id + ".log.json"), linha.emulador));
      args.insert(args.end(), {"--tcp", "127.0.0.1:" + std::to_string(e.impressora->Porta())});
    }
    e.inicio = Clock::now();
    e.zq417 = std::make_unique<Processo>(args);
    execucoes.push_back(std::move(e));
    notaFins();
    std::this_thread::sleep_for(50ms);
  }
  // Each run's end as it comes, up to the longest bound.
  std::chrono::seconds maior{0};
  for (const auto& e : execucoes) maior = std::max(maior, Limite(e.linha));
  const auto prazo = Clock::now() + maior + 10s;
  while (!notaFins() && Clock::now() < prazo) std::this_thread::sleep_for(50ms);

  // Every report of every outcome, checked against the command line's schema at the end.
  std::ofstream objetos(pasta / "objetos.tsv", std::ios::binary);
  for (auto& e : execucoes) {
    const Linha& l = e.linha;
    SCOPED_TRACE(l.nome);
    ASSERT_TRUE(e.duracao) << "did not end: " << e.zq417->Erros();
    EXPECT_LE(*e.duracao, Limite(l));
    const int codigo = e.zq417->Codigo();
    EXPECT_EQ(codigo, l.esperado == Fim::Atualizada ? 0 : 4)
        << e.zq417->Saida() << e.zq417->Erros();
    const auto relatorio = nlohmann::json::parse(e.zq417->Saida(), nullptr, false);
    ASSERT_FALSE(relatorio.is_discarded()) << e.zq417->Saida();
    objetos << "update\t" << relatorio.dump() << "\n";
    EXPECT_EQ(relatorio["result"] == "updated", l.esperado == Fim::Atualizada) << relatorio;
    EXPECT_EQ(relatorio["result"] == "unknown_state", l.esperado == Fim::EstadoDesconhecido)
        << relatorio;
    if (!l.mensagem.empty()) {
      EXPECT_EQ(relatorio["message"].get<std::string>().rfind(l.mensagem, 0), 0u) << relatorio;
    }

    const nlohmann::json registro = e.impressora->Registro();
    // Whatever the fault, what the updater sent was well formed by the printer's own checks.
    EXPECT_TRUE(registro["errors"].empty()) << registro["errors"];
    std::map<long, int> escritas;
    int cabecalhos = 0;
    bool fim = false;
    long ultimoBloco = -1;
    for (const auto& p : registro["packets"]) {
      if (p["kind"] == "header") ++cabecalhos;
      if (p["kind"] == "end") fim = true;
      if (p["kind"] == "block") {
        escritas[p["index"].get<long>()]++;
        ultimoBloco = p["index"].get<long>();
      }
    }
    // Resends and header writings stay within their bounds.
    for (const auto& [bloco, n] : escritas)
      EXPECT_LE(n, tempos::MaxReenviosBloco + 1 + (l.restarts ? 1 : 0)) << "block " << bloco;
    EXPECT_LE(cabecalhos, tempos::MaxEscritasCabecalho);
    // Success only with the whole image received; nothing sent after an error ending.
    if (codigo == 0) {
      EXPECT_TRUE(registro["image_complete"].get<bool>());
      EXPECT_EQ(static_cast<int>(escritas.size()), Blocos);
      if (registro["update_ok"].get<bool>()) {
        const auto recebida = e.impressora->Recebida();
        ASSERT_EQ(recebida.size(), static_cast<std::size_t>(Blocos) * 1024);
        EXPECT_TRUE(std::equal(certa.begin(), certa.end(), recebida.begin()));
      }
    }
    if (l.cabecalhoRecusado) {
      EXPECT_TRUE(escritas.empty());
      EXPECT_FALSE(fim);
    }
    if (l.blocoDoErro) {
      EXPECT_EQ(ultimoBloco, *l.blocoDoErro) << "no block after the error ending";
      EXPECT_FALSE(fim);
    }
    if (l.umaEscritaPorBloco) {
      for (const auto& [bloco, n] : escritas) EXPECT_EQ(n, 1) << "block " << bloco;
    }
    if (l.comoLinkLimpo || l.fimEscrito) {
      EXPECT_EQ(cabecalhos, 1);
      EXPECT_EQ(static_cast<int>(escritas.size()), Blocos);
      EXPECT_TRUE(fim);
    }
  }
  objetos.close();
  Processo python({"/usr/bin/python3", std::string(ZQ417_FONTE_DIR) + "/tests/valida_esquema.py",
                   std::string(ZQ417_FONTE_DIR) + "/docs/zq417.schema.json",
                   (pasta / "objetos.tsv").string()});
  EXPECT_EQ(python.Espera(60s), 0) << python.Saida() << python.Erros();
  EXPECT_NE(python.Saida().find(std::to_string(execucoes.size()) + " objects, 0 faults"),
            std::string::npos)
      << python.Saida();
  ::unsetenv("ZQ417_FIRMWARE_DIR");
  fs::remove_all(pasta);
}

}  // namespace
}  // namespace zq417
