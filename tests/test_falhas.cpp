// What a printer, a cable and a network can do to an update, tried end to end in real time: zq417
// update against emulated printers over a pseudo-terminal and over loopback TCP, one row a fault
// (the table and its assertions: tests/apoio/TabelaFalhas.h), the rows at once, each a program and
// an emulator of its own. The whole table runs in virtual time (test_virtual_falhas.cpp); here run
// the rows that show what only the system can: a pty's reads, a socket's end, a real queue purged,
// the command line's exit codes and JSON. ZQ417_TEMPO_REAL=todas runs every row here too, to
// compare the two; ZQ417_LINHA picks rows by name.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "protocol/Catalogo.h"
#include "tests/apoio/EmuladorExterno.h"
#include "tests/apoio/Escolha.h"
#include "tests/apoio/Esquema.h"
#include "tests/apoio/Processo.h"
#include "tests/apoio/TabelaFalhas.h"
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
using namespace teste::falhas;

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

  // Many rows at once: the runs mostly wait on the protocol's pauses. A run's end is noted as soon
  // as it is seen, also while later rows are still being started, so a row's time is its own. The
  // rows start 50 ms apart, and at most EmCurso run together, a new one as another ends: a hundred
  // sanitized programs and their emulators started within seconds on a small machine keep an
  // emulator from answering a serial identification within its short reads, which no printer on a
  // cable meets.
  constexpr std::size_t EmCurso = 20;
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
  // The rows still within their bound and not ended: one past its bound fails on its own below.
  const auto correndo = [&execucoes] {
    std::size_t n = 0;
    for (const auto& e : execucoes)
      n += !e.duracao && Clock::now() - e.inicio <= Limite(e.linha) + 10s ? 1 : 0;
    return n;
  };
  const char* quais = std::getenv("ZQ417_TEMPO_REAL");
  const bool todas = quais != nullptr && std::string(quais) == "todas";
  for (const Linha& linha : Tabela()) {
    if (!(linha.tempoReal || todas) || !teste::Escolhida(linha.nome)) continue;
    notaFins();
    while (correndo() >= EmCurso) {
      std::this_thread::sleep_for(50ms);
      notaFins();
    }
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
  std::vector<std::pair<std::string, nlohmann::json>> objetos;
  for (auto& e : execucoes) {
    const Linha& l = e.linha;
    SCOPED_TRACE(l.nome);
    ASSERT_TRUE(e.duracao) << "did not end: " << e.zq417->Erros();
    EXPECT_LE(*e.duracao, Limite(l));
    const auto relatorio = nlohmann::json::parse(e.zq417->Saida(), nullptr, false);
    ASSERT_FALSE(relatorio.is_discarded()) << e.zq417->Saida() << e.zq417->Erros();
    objetos.emplace_back("update", relatorio);
    const teste::falhas::Veredito veredito{e.zq417->Codigo(), relatorio.value("result", ""),
                                           relatorio.value("message", ""),
                                           e.zq417->Saida() + e.zq417->Erros()};
    Verifica(
        l, veredito, e.impressora->Registro(), [&e] { return e.impressora->Recebida(); }, certa);
  }
  teste::ValidaNoEsquema(objetos, pasta / "objetos.tsv");
  ::unsetenv("ZQ417_FIRMWARE_DIR");
  fs::remove_all(pasta);
}

}  // namespace
}  // namespace zq417
