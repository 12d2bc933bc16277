// One printer updated in virtual time, as the command line would: connected (or its port opened),
// identified by a detection pass, then sent the image, through either driver and over either kind
// of simulated link, the printer emulated in the same process (simulacao/). The run notes every
// event the transfer took and when, what the printer recorded, and the wire's trace; it ends with
// the printer's link closed and the world run on until nothing is left to happen, so that anything
// the updater wrote after its ending would be there to see.
//
// Seeds: every simulated run takes one. ZQ417_SEMENTE replays a run with the seed a failing test
// printed; ZQ417_SEMENTES says how many seeds each run of a table tries (Sementes).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/CondutorBloqueante.h"
#include "protocol/MaquinaIdentificacao.h"
#include "protocol/MaquinaTransferencia.h"
#include "sim/ImpressoraEmulada.h"
#include "simulacao/LacoVirtual.h"
#include "simulacao/RedeSimulada.h"
#include "simulacao/RedeVirtual.h"
#include "simulacao/Sorteio.h"
#include "tests/apoio/Escolha.h"
#include "tests/apoio/RoteiroEmulador.h"

namespace zq417::teste {

using simulacao::Instante;
using simulacao::TipoLigacao;

enum class Condutor { Bloqueante, Eventos };

inline const char* NomeDe(Condutor c) {
  return c == Condutor::Bloqueante ? "bloqueante" : "eventos";
}

// One event a machine took, and when.
struct EventoAnotado {
  Evento::Tipo tipo;
  Instante agora;
  int lidos = 0;
};

// A machine that notes every event it takes, then hands it on.
class MaquinaAnotada final : public MaquinaProtocolo {
 public:
  explicit MaquinaAnotada(MaquinaProtocolo& maquina) : maquina_(maquina) {}
  Acoes Trata(const Evento& evento) override {
    eventos.push_back({evento.tipo, evento.agora, evento.lidos});
    return maquina_.Trata(evento);
  }
  bool Concluiu() const override { return maquina_.Concluiu(); }
  std::vector<EventoAnotado> eventos;

 private:
  MaquinaProtocolo& maquina_;
};

// Notes when the update entry packet went.
class ObservadorVirtual final : public ObservadorTransferencia {
 public:
  explicit ObservadorVirtual(simulacao::LacoVirtual& laco) : laco_(laco) {}
  void EnviandoEntrada() override { entrada = laco_.Agora(); }
  std::optional<Instante> entrada;

 private:
  simulacao::LacoVirtual& laco_;
};

inline constexpr int PortaVirtual = 9100;
inline constexpr const char* EnderecoVirtual = "127.0.0.1";
inline constexpr const char* PortaSerialVirtual = "/dev/ttyACM0";

// What one visit in virtual time came to.
struct VisitaVirtual {
  std::string conexaoFalhou;  // why the printer could not be reached; empty when it was
  std::optional<Deteccao> deteccao;
  std::optional<ResultadoTransferencia> resultado;
  std::string motivoFalhaLink;
  Instante inicio{};
  Instante fim{};  // the transfer's conclusion (or the run's end before it)
  std::optional<Instante> entrada;
  std::vector<EventoAnotado> eventos;  // the transfer's
  // The printer's log as the emulator writes it (its errors, its state), its packets by their kind
  // and, for blocks, index alone.
  nlohmann::json registro;
  std::vector<std::uint8_t> recebida;       // the image of its good update
  simulacao::EscritasAtualizador escritas;  // what the updater wrote to it
  std::string rastro;
};

// Runs one visit: `config` scripts the printer, `semente` draws the wire's faults; `imagem` is
// sent. `perturbacoes`, when given, replaces the wire's own.
inline VisitaVirtual Visita(Condutor condutor, TipoLigacao via, const sim::ConfigImpressora& config,
                            std::uint64_t semente, std::shared_ptr<const ImagemPreparada> imagem,
                            std::optional<simulacao::Perturbacoes> perturbacoes = std::nullopt) {
  VisitaVirtual v;
  simulacao::LacoVirtual laco;
  // Each packet as the printer logged it, only what the table looks at: a log of every packet's
  // JSON would cost each run more than the run itself.
  simulacao::RedeSimulada rede(laco, semente, 1, false);
  nlohmann::json quadros = nlohmann::json::array();
  rede.Registro().ouvinte = [&quadros](const sim::QuadroRegistrado& p) {
    quadros.push_back({{"kind", sim::NomeDoTipo(p.tipo)}, {"index", p.indice}});
  };
  rede.perturbacoes = perturbacoes;
  if (via == TipoLigacao::Serial)
    rede.PoeNaSerial(0, PortaSerialVirtual, config);
  else
    rede.PoeNaRede(0, EnderecoVirtual, PortaVirtual, config);
  v.inicio = laco.Agora();

  MaquinaIdentificacao identificacao(Identificacao{}, InicioIdentificacao::PassagemDeDeteccao);
  std::unique_ptr<MaquinaTransferencia> transferencia;
  std::unique_ptr<MaquinaAnotada> anotada;
  ObservadorVirtual observador(laco);
  const ViaLink viaLink = via == TipoLigacao::Serial ? ViaLink::Serial : ViaLink::Rede;
  // The transfer, for the printer identified.
  const auto novaTransferencia = [&] {
    const auto& data = identificacao.Resultado().DataImpr;
    transferencia = std::make_unique<MaquinaTransferencia>(
        imagem,
        std::span<const std::uint8_t, TamDataImpr>(
            reinterpret_cast<const std::uint8_t*>(data.data()), TamDataImpr),
        viaLink);
    anotada = std::make_unique<MaquinaAnotada>(*transferencia);
  };
  const auto conclui = [&] {
    v.fim = laco.Agora();
    v.resultado = transferencia->Resultado();
    v.motivoFalhaLink = transferencia->MotivoFalhaLink();
  };

  if (condutor == Condutor::Bloqueante) {
    simulacao::RelogioVirtual relogio(laco);
    PrinterLink link(rede.AbridorSerial());
    bool alcancada = false;
    if (via == TipoLigacao::Serial) {
      std::string motivo;
      alcancada = link.AbrePorta(PortaSerialVirtual, 9600, &motivo) == 1;
      v.conexaoFalhou = motivo;
    } else if (auto conexao = rede.ConectaTcp(EnderecoVirtual, PortaVirtual,
                                              tempos::LimiteConexaoRede, &v.conexaoFalhou)) {
      link.UsaConexao(std::move(conexao));
      alcancada = true;
    }
    if (alcancada) {
      ConduzMaquina(identificacao, link, relogio);
      v.deteccao = identificacao.Veredito();
      if (v.deteccao == Deteccao::Identificada) {
        novaTransferencia();
        ConduzMaquina(*anotada, link, relogio, &observador);
        conclui();
      }
    }
    v.fim = v.resultado ? v.fim : laco.Agora();
  } else {
    simulacao::LinkEventosVirtual link(rede);
    bool terminou = false;
    const auto termina = [&] {
      if (!v.resultado) v.fim = laco.Agora();
      link.FechaConexao();
      terminou = true;
    };
    link.Conecta(EnderecoVirtual, PortaVirtual, [&](const std::string& motivo) {
      v.conexaoFalhou = motivo;
      if (!motivo.empty()) return termina();
      link.Conduz(identificacao, nullptr, [&] {
        v.deteccao = identificacao.Veredito();
        if (v.deteccao != Deteccao::Identificada) return termina();
        novaTransferencia();
        link.Conduz(*anotada, &observador, [&] {
          conclui();
          termina();
        });
      });
    });
    laco.Roda([&] { return terminou; });
  }
  // The printer's link is closed by now; whatever the printer still had to do is done.
  laco.Roda(nullptr);
  if (anotada) v.eventos = anotada->eventos;
  v.entrada = observador.entrada;
  v.registro = nlohmann::json::parse(rede.Registro().Texto());
  v.registro["packets"] = std::move(quadros);
  v.recebida = rede.Impressora(0)->Recebida();
  v.escritas = rede.Escritas(0);
  v.rastro = rede.Rastreado();
  return v;
}

// The seeds a table tries for one of its runs, named `nome`: ZQ417_SEMENTE alone when it is set
// (a run replayed), else ZQ417_SEMENTES of them (by default `quantas`), drawn from the name, so
// that a run tries the same seeds every time.
inline std::vector<std::uint64_t> Sementes(const std::string& nome, int quantas) {
  if (const char* uma = std::getenv("ZQ417_SEMENTE"); uma != nullptr && *uma != '\0')
    return {std::stoull(uma, nullptr, 0)};
  if (const char* n = std::getenv("ZQ417_SEMENTES"); n != nullptr && *n != '\0')
    quantas = std::stoi(n);
  std::vector<std::uint64_t> sementes;
  for (int k = 0; k < quantas; ++k)
    sementes.push_back(simulacao::SementeDe(417, nome, static_cast<std::uint64_t>(k)));
  return sementes;
}

// What a failing run prints: its seed, and how to run it again alone.
inline std::string ComoRepetir(const std::string& nome, std::uint64_t semente) {
  std::ostringstream s;
  const auto* teste = ::testing::UnitTest::GetInstance()->current_test_info();
  s << "semente 0x" << std::hex << semente << "; para repetir: ZQ417_SEMENTE=0x" << semente
    << std::dec << " ZQ417_LINHA='" << nome << "' ctest --test-dir build-asan -R '^"
    << teste->test_suite_name() << '.' << teste->name() << "$' --output-on-failure";
  return s.str();
}

}  // namespace zq417::teste
