// The fault table: what a printer, a cable and a network can do to an update, one row a fault, and
// what each row must end with. Two tests run it: in virtual time over the simulated network, every
// row through both drivers (test_virtual_falhas.cpp), and in real time against the emulator program
// over a pseudo-terminal and loopback TCP (test_falhas.cpp), the rows that show the system's side
// of a link. Each row's run must end within its bound with its exit code and its result; from the
// printer's own record, the image must be whole whenever success was reported, no block may follow
// an error ending, and resends stay bounded.
// Over TCP the network's own faults (replies in pieces, a late reply, a hang-up) must leave the
// update exactly as on a clean link.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "protocol/MaquinaTransferencia.h"

namespace zq417::teste::falhas {

using namespace std::chrono_literals;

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
  // Run in real time too: what it shows depends on the system's side of a link (a pty's or a
  // socket's reads, a far side gone, bytes purged from a real queue), or it is a kind of ending
  // whose exit code and JSON the command line must give end to end. The others are protocol
  // decisions, which virtual time tries exactly, through both drivers, from a seed.
  bool tempoReal = false;
};

inline Linha Nova(std::string nome, Via via, std::vector<std::string> emulador, Fim esperado) {
  Linha l;
  l.nome = std::move(nome);
  l.via = via;
  l.emulador = std::move(emulador);
  l.esperado = esperado;
  return l;
}

// What a fault at one stage leads to, as the protocol says.
inline std::vector<Linha> Tabela() {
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
    Linha limpa = Nova(v + " limpa", via, {}, Fim::Atualizada);
    limpa.umaEscritaPorBloco = true;
    limpa.comoLinkLimpo = true;
    limpa.tempoReal = true;
    linhas.push_back(limpa);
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
        // The far side gone mid-transfer, and a refusal's exit code and JSON.
        l.tempoReal = bloco == Blocos / 2 && (r == "drop" || r == "hex:1504");
        linhas.push_back(l);
      }
      // The end packet: only 06 00 is success. Over a serial line no reply at all is too (the
      // last block's 06 00 is still in the reply area); a pseudo-terminal whose other side is
      // gone fails its reads. Over TCP nothing but the end's own reply is judged.
      {
        Linha l = Nova(v + " fim " + c.nome, via, {"--on", "end=" + r}, Fim::FalhaEmModo);
        if (r == "silence" && via == Via::Pty) l.esperado = Fim::Atualizada;
        l.tempoReal = r == "drop";
        linhas.push_back(l);
      }
    }
    Linha semPronto =
        Nova(v + " pronto que não vem", via, {"--on", "ready=silence"}, Fim::FalhaEmModo);
    semPronto.cabecalhoRecusado = true;
    semPronto.fimDoPronto = true;
    linhas.push_back(semPronto);
    // The ready text counts only at the very start of a reply, over either link: one byte before
    // it, in the same write, and it is none; the wait runs to its bound, nothing is sent past the
    // entry.
    Linha foraDoInicio = Nova(v + " pronto a partir do byte 1", via,
                              {"--on", "ready=text:XDEADBEEF"}, Fim::FalhaEmModo);
    foraDoInicio.cabecalhoRecusado = true;
    foraDoInicio.fimDoPronto = true;
    foraDoInicio.mensagem = "A impressora não ficou pronta para receber o arquivo!";
    linhas.push_back(foraDoInicio);
    linhas.push_back(Nova(v + " pronto atrasado", via, {"--ready-delay", "8000"}, Fim::Atualizada));
    // A serial read's 30 ms of quiet against a printer that writes late.
    Linha lenta = Nova(v + " impressora lenta", via, {"--reply-delay", "60"}, Fim::Atualizada);
    lenta.tempoReal = via == Via::Pty;
    linhas.push_back(lenta);
    // A stale reply between two packets: block 112 is asked for again (15 01), and a 15 04 follows
    // 100 ms later, after the read, during the pause before the resend. Nothing received before a
    // packet is its reply: the resend's own answer is judged, and the update ends well.
    Linha velha =
        Nova(v + " bloco 112 15 01 e um 15 04 velho", via,
             {"--on", "block.112.1=hex:15011504", "--split", "block.112.1=2:100"}, Fim::Atualizada);
    velha.tempoReal = true;  // purged from a real pty's queue, or a real socket
    linhas.push_back(velha);
  }

  // The network's own faults. A reply in pieces 60 ms apart lands across the pause before its
  // read; a late one comes after three seconds (two retransmissions). In real time too: pieces as
  // the system's stack delivers them, a hang-up, and the unknown state's exit code and JSON.
  struct Rede {
    const char* nome;
    std::vector<std::string> emulador;
    Fim esperado;
    const char* mensagem;
    bool tempoReal;
  };
  const Rede rede[] = {
      {"identificação em pedaços",
       {"--split", "model=3:60", "--split", "version=3:60"},
       Fim::Atualizada,
       "",
       true},
      {"pronto em pedaços", {"--split", "ready=2:80"}, Fim::Atualizada, "", false},
      {"bloco 112 atrasado", {"--late", "block.112.1=3000"}, Fim::Atualizada, "", false},
      {"bloco 112 recusado em pedaços",
       {"--on", "block.112.1=hex:1504", "--split", "block.112.1=2:60"},
       Fim::FalhaEmModo,
       "Erro ao transferir arquivo [3].",
       true},
      {"fim recusado em pedaços",
       {"--on", "end=hex:1504", "--split", "end=2:60"},
       Fim::FalhaEmModo,
       "Erro ao transferir arquivo [5].",
       false},
      {"desliga depois da entrada",
       {"--hang-up", "entry"},
       Fim::FalhaEmModo,
       "Conexão com a impressora perdida!",
       true},
      {"entrada calada",
       {"--on", "entry=silence"},
       Fim::EstadoDesconhecido,
       "A impressora não respondeu ao pedido de atualização",
       true},
  };
  for (const Rede& r : rede) {
    Linha l = Nova(std::string("tcp ") + r.nome, Via::Tcp, r.emulador, r.esperado);
    l.mensagem = r.mensagem;
    l.tempoReal = r.tempoReal;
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
inline std::chrono::seconds Limite(const Linha& l) {
  if (l.limite) return *l.limite;
  std::chrono::seconds limite = l.via == Via::Pty ? 60s : 45s;
  if (l.restarts) limite += l.via == Via::Pty ? 40s : 30s;
  if (l.fimDoPronto)
    limite += std::chrono::duration_cast<std::chrono::seconds>(tempos::EsperaProntoMaxima);
  return limite;
}

// What a row's run reported, as the command line tells it.
struct Veredito {
  int codigo = -1;        // the exit code
  std::string resultado;  // the JSON report's "result"
  std::string mensagem;   // its "message"
  std::string contexto;   // what to show beside a failed assertion
};

// The row's assertions over what its run reported and what the printer recorded: `registro` is the
// emulator's log (its packets, its own checks' errors, its state), `imagemRecebida` the image of
// its good update, `certa` the image sent.
inline void Verifica(const Linha& l, const Veredito& v, const nlohmann::json& registro,
                     const std::function<std::vector<std::uint8_t>()>& imagemRecebida,
                     const std::vector<std::uint8_t>& certa) {
  const int codigo = v.codigo;
  EXPECT_EQ(codigo, l.esperado == Fim::Atualizada ? 0 : 4) << v.contexto;
  EXPECT_EQ(v.resultado == "updated", l.esperado == Fim::Atualizada) << v.contexto;
  EXPECT_EQ(v.resultado == "unknown_state", l.esperado == Fim::EstadoDesconhecido) << v.contexto;
  if (!l.mensagem.empty()) {
    EXPECT_EQ(v.mensagem.rfind(l.mensagem, 0), 0u) << v.contexto;
  }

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
      const auto recebida = imagemRecebida();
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

}  // namespace zq417::teste::falhas
