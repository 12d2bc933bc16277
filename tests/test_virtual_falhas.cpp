// The fault table (tests/apoio/TabelaFalhas.h) in virtual time: every row through the blocking
// driver, and every TCP row through the event-loop driver too, over simulated links whose own
// faults (pieces, delays, late segments) come from a seed, with the row's assertions as in real
// time. Virtual time also allows what real time cannot: exact timings. A silent printer is given
// up exactly at its bound, a ready text that never comes exactly at its bound after the entry's
// answer, and a late reply within its bound is taken at the very instant it arrives.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "protocol/Catalogo.h"
#include "tests/apoio/TabelaFalhas.h"
#include "tests/apoio/VisitaVirtual.h"
#include "tests/standin/ImagensSubstitutas.h"
#include "update/Desfechos.h"

namespace zq417 {
namespace {

using namespace std::chrono_literals;
using namespace teste::falhas;
using std::chrono::milliseconds;
using teste::Condutor;
using teste::VisitaVirtual;

// The drivers that run a row: the serial line is the blocking driver's alone.
std::vector<Condutor> Condutores(Via via) {
  if (via == Via::Pty) return {Condutor::Bloqueante};
  return {Condutor::Bloqueante, Condutor::Eventos};
}

// The instants, in ms from the run's start, at which bytes from the printer arrived at the
// updater's end: the trace's lines "T I < chega XX...".
std::vector<double> Chegadas(const VisitaVirtual& v) {
  std::vector<double> chegadas;
  std::istringstream linhas(v.rastro);
  for (std::string linha; std::getline(linhas, linha);) {
    std::istringstream campos(linha);
    double t = 0;
    int impressora = 0;
    std::string sentido, evento;
    campos >> t >> impressora >> sentido >> evento;
    if (sentido == "<" && evento == "chega") chegadas.push_back(t);
  }
  return chegadas;
}

double Ms(const VisitaVirtual& v, Instante t) {
  return std::chrono::duration<double, std::milli>(t - v.inicio).count();
}

// The events of a given kind the transfer took, in order.
std::vector<teste::EventoAnotado> DoTipo(const VisitaVirtual& v, Evento::Tipo tipo) {
  std::vector<teste::EventoAnotado> r;
  for (const auto& e : v.eventos)
    if (e.tipo == tipo) r.push_back(e);
  return r;
}

// The block a row's printer falls silent at, on its first writing; none for other rows.
std::optional<int> BlocoCalado(const Linha& l) {
  if (l.emulador.size() != 2 || l.emulador[0] != "--on") return std::nullopt;
  int bloco = -1;
  if (std::sscanf(l.emulador[1].c_str(), "block.%d.1=", &bloco) != 1) return std::nullopt;
  if (l.emulador[1] != "block." + std::to_string(bloco) + ".1=silence") return std::nullopt;
  return bloco;
}

// What virtual time shows exactly, for the rows where the protocol says when.
void VerificaTempos(const Linha& l, bool serial, const VisitaVirtual& v) {
  const auto leituras = DoTipo(v, Evento::Tipo::Leu);
  const auto escritas = DoTipo(v, Evento::Tipo::Escreveu);
  const std::vector<double> chegadas = Chegadas(v);
  // Serial: a read that starts at `inicio` ends 30 ms of quiet after the last byte of a burst that
  // has arrived by then, or after its own start.
  const auto fimSerial = [&](double inicio, double ultimoByte) {
    return std::max(inicio, ultimoByte) + static_cast<double>(tempos::LeituraSerial.count());
  };

  // A silent printer is given up exactly at its bound, counted from the block's writing, as the
  // protocol states it. Serial: five reads that bring nothing, 50 ms before the first and 250 + 50
  // ms before each other, each ending after 30 ms of quiet, then 250 ms: 1650 ms. Network: one
  // read 50 ms after the block that waits 8 s for its reply, then 250 ms: 8300 ms.
  if (const auto bloco = BlocoCalado(l)) {
    // The version re-check, the entry and the header went before block 0.
    ASSERT_GT(escritas.size(), static_cast<std::size_t>(3 + *bloco));
    const Instante escrito = escritas[static_cast<std::size_t>(3 + *bloco)].agora;
    EXPECT_EQ(v.fim - escrito, serial ? 1650ms : 8300ms) << "silent printer at block " << *bloco;
  }

  // The ready text that never comes: given up exactly at its bound after the entry's answer, 5 s
  // for the erase and 60 s of waiting. On the network one read waits it all: 65 s. A serial line
  // reads every 80 ms (a 50 ms pause, 30 ms of quiet) from 5030 ms on, and the first read that
  // ends at or after the bound ends the wait: 65030 ms.
  if (l.fimDoPronto) {
    ASSERT_TRUE(v.entrada);
    ASSERT_GE(leituras.size(), 2u);
    const Instante respostaEntrada = leituras[1].agora;  // after the version re-check's
    EXPECT_EQ(v.fim - respostaEntrada, serial ? 65030ms : 65000ms);
    // With nothing on the wire late, the entry's answer is read right after its 100 ms pause (and
    // the serial line's 30 ms of quiet): the bound is then exactly this long after the entry
    // packet went.
    const auto depoisDaEntrada = serial ? 130ms : 100ms;
    EXPECT_GE(respostaEntrada - *v.entrada, depoisDaEntrada);
    if (respostaEntrada - *v.entrada == depoisDaEntrada) {
      EXPECT_EQ(v.fim - *v.entrada, serial ? 65160ms : 65100ms);
    }
  }

  // A reply late within its bound is waited for, and taken the instant its last byte arrives.
  if (l.nome.find("bloco 112 atrasado") != std::string::npos) {
    // Every block written once: block 112's writing follows the version re-check, the entry, the
    // header and blocks 0 to 111; its reply is the first read after it.
    ASSERT_GT(escritas.size(), 3u + 112);
    const Instante escrito = escritas[3 + 112].agora;
    const auto resposta = std::find_if(leituras.begin(), leituras.end(),
                                       [&](const auto& e) { return e.agora > escrito; });
    ASSERT_NE(resposta, leituras.end());
    EXPECT_EQ(resposta->lidos, 2);
    EXPECT_GE(resposta->agora - escrito, 3000ms);
    EXPECT_LT(resposta->agora - escrito,
              tempos::PausaAntesLeituraBloco + tempos::LimiteRespostaRedeEmModo);
    const double lido = Ms(v, resposta->agora);
    if (serial) return;
    EXPECT_TRUE(std::find(chegadas.begin(), chegadas.end(), lido) != chegadas.end())
        << "taken at " << lido << " ms, when nothing arrived";
  }

  // The ready text late: read as soon as it has arrived (serial: by the read under way, or the next
  // one, 30 ms of quiet after).
  if (l.nome.find("pronto atrasado") != std::string::npos) {
    ASSERT_GE(leituras.size(), 3u);
    // The read that found it is the one before the header went.
    const auto depoisDoPronto = std::find_if(
        leituras.begin() + 2, leituras.end(),
        [&](const auto& e) { return e.lidos > 0 && e.agora > leituras[1].agora + 5s; });
    ASSERT_NE(depoisDoPronto, leituras.end());
    const double lido = Ms(v, depoisDoPronto->agora);
    double ultimo = 0;
    for (const double c : chegadas)
      if (c <= lido) ultimo = c;
    if (serial) {
      const double inicio = Ms(v, (depoisDoPronto - 1)->agora) +
                            static_cast<double>(tempos::PausaEntreLeiturasPronto.count());
      EXPECT_DOUBLE_EQ(lido, fimSerial(inicio, ultimo));
    } else {
      EXPECT_DOUBLE_EQ(lido, ultimo);
    }
    EXPECT_GE(lido - Ms(v, *v.entrada), 8000.0);
  }
}

// Rows of virtual time's own, beside the shared table's (the real-time table keeps its rows).
std::vector<Linha> LinhasVirtuais() {
  // On a serial line the ready text counts only at the very start of a reply: bytes before it make
  // it none, and the wait ends at its bound.
  Linha prontoForaDoInicio = Nova("pty pronto fora do início", Via::Pty,
                                  {"--on", "ready=text:xDEADBEEF"}, Fim::FalhaEmModo);
  prontoForaDoInicio.cabecalhoRecusado = true;
  prontoForaDoInicio.fimDoPronto = true;
  prontoForaDoInicio.mensagem = "A impressora não ficou pronta para receber o arquivo!";
  // A network printer that hangs up mid-transfer, having answered its block: told as a lost
  // connection before the next block goes, not taken for a silent printer.
  Linha desligaNoMeio =
      Nova("tcp desliga no bloco 112", Via::Tcp, {"--hang-up", "block.112"}, Fim::FalhaEmModo);
  desligaNoMeio.blocoDoErro = 112;
  desligaNoMeio.umaEscritaPorBloco = true;
  desligaNoMeio.mensagem = "Conexão com a impressora perdida!";
  return {prontoForaDoInicio, desligaNoMeio};
}

std::shared_ptr<const ImagemPreparada> Substituta(std::vector<std::uint8_t>& bytes) {
  bytes = teste::GeraImagemSubstituta(*ModeloPorCodigo(20001));
  return std::make_shared<const ImagemPreparada>(PreparaImagem({bytes}));
}

TEST(FalhasVirtuais, CadaLinhaPorAmbosOsCondutores) {
  std::vector<std::uint8_t> certa;
  const auto imagem = Substituta(certa);
  int corridas = 0;
  std::vector<Linha> linhas = Tabela();
  for (const Linha& l : LinhasVirtuais()) linhas.push_back(l);
  for (const Linha& linha : linhas) {
    const bool serial = linha.via == Via::Pty;
    for (const Condutor condutor : Condutores(linha.via)) {
      const std::string nome = linha.nome + " / " + teste::NomeDe(condutor);
      if (!teste::Escolhida(nome)) continue;
      sim::ConfigImpressora config;
      config.guardaImagem = true;
      ASSERT_EQ(teste::ConfiguraComo(config, linha.emulador), "") << nome;
      for (const std::uint64_t semente : teste::Sementes(nome, 2)) {
        SCOPED_TRACE(nome + ": " + teste::ComoRepetir(nome, semente));
        ++corridas;
        const VisitaVirtual v = teste::Visita(
            condutor, serial ? simulacao::TipoLigacao::Serial : simulacao::TipoLigacao::Tcp, config,
            semente, imagem);
        ASSERT_EQ(v.conexaoFalhou, "");
        ASSERT_EQ(v.deteccao, Deteccao::Identificada);
        ASSERT_TRUE(v.resultado);
        const DescricaoResultado& d = Descreve(*v.resultado);
        const Veredito veredito{d.Comando().saida, std::string(d.Comando().json),
                                std::string(d.texto), v.motivoFalhaLink};
        EXPECT_LE(v.fim - v.inicio, Limite(linha));
        Verifica(
            linha, veredito, v.registro, [&v] { return v.recebida; }, certa);
        // Nothing written after the ending, though the world ran on.
        ASSERT_TRUE(v.escritas.ultima);
        EXPECT_LE(*v.escritas.ultima, v.fim) << "written after the ending";
        VerificaTempos(linha, serial, v);
      }
    }
  }
  std::printf("[ virtual  ] %d corridas da tabela de falhas\n", corridas);
}

}  // namespace
}  // namespace zq417
