// The visit to a printer as a machine, against scripts: each action it asks for is answered as its
// row says, the protocol machines it runs are run over a scripted printer, and what it did is
// written down, steps and actions in order. No thread, no clock, no link. Every outcome of a
// visit: not found, not identified, up to date, planned, declined, the printer changed under the
// question, called off before and during its update, each ending of the update, the idle
// connection made anew, verification that finds the new date, the old one, or nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "tests/apoio/ConducaoRoteirizada.h"
#include "visit/MaquinaVisita.h"

namespace zq417 {
namespace {

using R = ResultadoTransferencia;
using C = ResultadoComando;
using teste::Bytes;
using teste::BytesDe;
using Lista = std::vector<std::string>;
using teste::operator+;
using namespace std::chrono_literals;

const char* VersaoNova = ":03.20.00 - 04/10/2017 00:00:00";

struct Roteiro {
  // The printer's script, as the emulator takes it ("entry=silence", "end=hex:1501").
  std::vector<std::string> regras = {};
  std::string etiqueta = ":20001";
  std::string versao = ":03.10.00 - 01/02/2016 10:20:30";
  bool conecta = true;             // a connection to it is made (the first, and every other)
  bool imagem = true;              // the image is there
  std::optional<bool> sim = true;  // the answer; none: the printer changed under the question
  int pararAntesDaAcao = 0;  // a request to stop comes before the visit's action of this number
  bool cancelaNaEntrada = false;  // one comes during the transfer, before its entry packet
  int ligacoesQueCaem = 0;        // the transfers over a link the printer dropped, found at once
  // After its update the printer comes back with the new date, the old one, or not at all.
  enum class Volta { Nova, Velha, Nunca } volta = Volta::Nova;
};

// The visit driven as a driver drives it, from a script.
class Conducao final : public ObservadorTransferencia {
 public:
  Conducao(MaquinaVisita& visita, const Roteiro& roteiro) : visita_(visita), r_(roteiro) {}

  Lista Roda() {
    Conta(visita_.Trata(EventoVisita::Inicia(agora_)));
    for (int numero = 1; acoes_.acao->tipo != AcaoVisita::Tipo::Conclusao; ++numero) {
      if (numero > 1000) throw std::runtime_error("the visit does not end");
      if (numero == r_.pararAntesDaAcao) {
        feito.push_back("parar");
        Conta(visita_.Trata(EventoVisita::Parar(agora_)));
        continue;
      }
      Conta(visita_.Trata(Executa(*acoes_.acao)));
    }
    feito.push_back("conclui");
    return feito;
  }

  Lista feito;
  teste::ImpressoraFalsa* impressora = nullptr;

 private:
  void Conta(const AcoesVisita& acoes) {
    for (const PassoVisita& p : acoes.passos) feito.push_back(Texto(p));
    if (acoes.acao) acoes_ = acoes;
  }

  static std::string Texto(const PassoVisita& p) {
    using P = ProgressoVisita::Tipo;
    switch (p.tipo) {
      case PassoVisita::Tipo::Fecha:
        return "fecha";
      case PassoVisita::Tipo::EntraEmModo:
        return "entra em modo";
      case PassoVisita::Tipo::SaiDeModo:
        return "sai de modo";
      case PassoVisita::Tipo::Registra:
        return "registra";
      case PassoVisita::Tipo::Mostra:
        break;
    }
    switch (p.progresso.tipo) {
      case P::Iniciou:
        return "mostra iniciou";
      case P::Entrou:
        return "mostra entrou";
      case P::Pronta:
        return "mostra pronta " + std::to_string(p.progresso.numero);
      case P::Bloco:
        return "mostra bloco " + std::to_string(p.progresso.numero);
      case P::BlocosEnviados:
        return "mostra enviados";
      case P::Verificando:
        return "mostra verificando";
      case P::Concluiu:
        return "mostra concluiu";
    }
    return "?";
  }

  EventoVisita Executa(const AcaoVisita& a) {
    switch (a.tipo) {
      case AcaoVisita::Tipo::Conecta:
        feito.push_back("conecta");
        return EventoVisita::Conectou(r_.conecta, true, r_.conecta ? "" : "conexão recusada",
                                      agora_);
      case AcaoVisita::Tipo::Liga:
        feito.push_back(a.nova ? "liga nova" : "liga");
        return EventoVisita::Conectou(true, a.nova, "", agora_);
      case AcaoVisita::Tipo::Conduz:
        return Conduz(*a.maquina);
      case AcaoVisita::Tipo::PreparaImagem:
        feito.push_back("prepara imagem " + std::to_string(a.modelo->Codigo));
        if (!r_.imagem)
          return EventoVisita::ImagemPronta({nullptr, "Firmware não enviado: sem 20001.bin."},
                                            agora_);
        return EventoVisita::ImagemPronta(
            {std::make_shared<const ImagemPreparada>(
                 PreparaImagem(ImagemFirmware{Bytes(1500, 0x5A)})),  // 2 blocks
             "",
             {"folder", "/f", "03.20.00", "04/10/2017", std::string(64, 'a'), "", 0}},
            agora_);
      case AcaoVisita::Tipo::PedeConfirmacao:
        feito.push_back("confirma");
        if (!r_.sim) return EventoVisita::ImpressoraMudou(agora_);
        return EventoVisita::Respondeu(*r_.sim, agora_);
      case AcaoVisita::Tipo::Espera:
        feito.push_back("espera " + std::to_string(a.duracao.count()));
        agora_ += a.duracao;
        return EventoVisita::Esperou(agora_);
      case AcaoVisita::Tipo::Conclusao:
        break;
    }
    throw std::logic_error("no event for the conclusion");
  }

  // A protocol machine over the scripted printer, its reports and entry told to the visit.
  EventoVisita Conduz(MaquinaProtocolo& maquina) {
    const bool transferencia = dynamic_cast<MaquinaTransferencia*>(&maquina) != nullptr;
    feito.push_back(transferencia ? "conduz transferencia" : "conduz identificacao");
    teste::ConducaoRoteirizada conducao;
    conducao.impressora.Roteiriza(r_.regras);
    conducao.impressora.etiqueta = r_.etiqueta;
    conducao.impressora.versao =
        voltou_ && r_.volta == Roteiro::Volta::Nova ? VersaoNova : r_.versao;
    conducao.agora = agora_;
    conducao.observador = this;
    conducao.rede = true;  // the visits here are to a network printer
    if (transferencia && ligacoesQueCaem_ < r_.ligacoesQueCaem) {
      ++ligacoesQueCaem_;
      conducao.escritaDerrubaLink = 1;
    }
    if (transferencia && r_.cancelaNaEntrada) conducao.cancelaSemVolta = true;
    if (!transferencia && voltou_ && r_.volta == Roteiro::Volta::Nunca)
      conducao.impressora.Roteiriza({"model=silence"});
    conducao.Roda(maquina);
    agora_ = conducao.agora;
    if (transferencia) voltou_ = true;
    return EventoVisita::Conduziu(transferencia && r_.cancelaNaEntrada, agora_);
  }

  void EnviandoEntrada() override { Conta(visita_.Trata(EventoVisita::Entrando(agora_))); }
  void EntrouEmModoAtualizacao() override { Relata({Relato::Tipo::EntrouEmModoAtualizacao, 0}); }
  void ImpressoraPronta(int total) override { Relata({Relato::Tipo::ImpressoraPronta, total}); }
  void EnviandoBloco(int i) override { Relata({Relato::Tipo::EnviandoBloco, i}); }
  void BlocosEnviados() override { Relata({Relato::Tipo::BlocosEnviados, 0}); }
  void Relata(const Relato& relato) { Conta(visita_.Trata(EventoVisita::Relatou(relato, agora_))); }

  MaquinaVisita& visita_;
  const Roteiro& r_;
  AcoesVisita acoes_;
  Instante agora_{};
  int ligacoesQueCaem_ = 0;
  bool voltou_ = false;
};

OpcoesVisita Opcoes(bool planeja = false, bool verifica = false) {
  OpcoesVisita o;
  o.alvo = "127.0.0.1:50000";
  o.serial = false;
  o.planeja = planeja;
  o.verifica = verifica;
  o.religaOciosa = true;
  o.textoParada = "parada";
  return o;
}

const Lista Identifica = {"conecta", "conduz identificacao"};
const Lista Confirma = {"confirma"};
const Lista Prepara = {"mostra iniciou", "prepara imagem 20001", "liga"};
const Lista Transfere = {"conduz transferencia", "entra em modo",  "mostra entrou",
                         "mostra pronta 2",      "mostra bloco 0", "mostra bloco 1",
                         "mostra enviados",      "sai de modo"};
const Lista Registra = {"registra", "mostra concluiu", "conclui"};

TEST(MaquinaVisita, CadaDesfecho) {
  const struct Caso {
    const char* nome;
    Roteiro roteiro;
    OpcoesVisita opcoes;
    Lista feito;
    C resultado;
    std::optional<R> desfecho;
    const char* texto;  // the start of the report's words
    bool emModo;
  } casos[] = {
      {"não encontrada",
       {.conecta = false},
       Opcoes(),
       Lista{"conecta"} + Registra,
       C::NaoEncontrada,
       std::nullopt,
       "Erro de Conexão",
       false},
      {"não identificada",
       {.etiqueta = ":20004"},
       Opcoes(),
       Identifica + Registra,
       C::NaoIdentificada,
       std::nullopt,
       "Impressora não identificada.",
       false},
      {"já atualizada",
       {.versao = VersaoNova},
       Opcoes(),
       Identifica + Registra,
       C::JaAtualizada,
       std::nullopt,
       "Impressora já possui versão atualizada",
       false},
      {"recusada na pergunta",
       {.sim = false},
       Opcoes(),
       Identifica + Confirma + Lista{"mostra concluiu", "conclui"},
       C::Cancelada,
       R::Cancelada,
       "Atualização cancelada.",
       false},
      {"mudou sob a pergunta",
       {.sim = std::nullopt},
       Opcoes(),
       Identifica + Confirma + Registra,
       C::Cancelada,
       R::ImpressoraMudou,
       "Tente novamente!",
       false},
      {"parada antes de conectar",
       {.pararAntesDaAcao = 1},
       Opcoes(),
       Lista{"parar"} + Registra,
       C::Cancelada,
       std::nullopt,
       "parada",
       false},
      {"parada na pergunta",
       {.pararAntesDaAcao = 3},
       Opcoes(),
       Identifica + Lista{"parar"} + Registra,
       C::Cancelada,
       std::nullopt,
       "parada",
       false},
      {"parada antes da imagem",
       {.pararAntesDaAcao = 4},
       Opcoes(),
       Identifica + Confirma + Lista{"mostra iniciou", "parar"} + Registra,
       C::Cancelada,
       R::Cancelada,
       "parada",
       false},
      {"parada durante a transferência",
       {.cancelaNaEntrada = true},
       Opcoes(),
       Identifica + Confirma + Prepara + Lista{"conduz transferencia"} + Registra,
       C::Cancelada,
       R::Cancelada,
       "parada",
       false},
      {"sem imagem",
       {.imagem = false},
       Opcoes(),
       Identifica + Confirma + Lista{"mostra iniciou", "prepara imagem 20001"} + Registra,
       C::ErroImagem,
       R::ImagemInvalida,
       "Firmware não enviado: sem 20001.bin.",
       false},
      {"atualizada",
       {},
       Opcoes(),
       Identifica + Confirma + Prepara + Transfere + Registra,
       C::Atualizada,
       R::Sucesso,
       "Arquivo transferido com sucesso!",
       true},
      {"entrada sem resposta",
       {.regras = {"entry=silence"}},
       Opcoes(),
       Identifica + Confirma + Prepara +
           Lista{"conduz transferencia", "entra em modo", "sai de modo"} + Registra,
       C::EstadoDesconhecido,
       R::SemRespostaEntrada,
       "A impressora não respondeu",
       true},
      {"bloco calado",
       {.regras = {"block.1.1=silence"}},
       Opcoes(),
       Identifica + Confirma + Prepara +
           Lista{"conduz transferencia", "entra em modo", "mostra entrou", "mostra pronta 2",
                 "mostra bloco 0", "mostra bloco 1", "sai de modo"} +
           Registra,
       C::FalhouEmModoAtualizacao,
       R::ImpressoraNaoResponde,
       "Impressora não responde!",
       true},
      {"fim sem veredito",
       {.regras = {"end=hex:1501"}},
       Opcoes(),
       Identifica + Confirma + Prepara + Transfere + Registra,
       C::FalhouEmModoAtualizacao,
       R::FimSemMensagem,
       "A impressora não confirmou o fim da transferência.",
       true},
      {"ligação ociosa caiu",
       {.ligacoesQueCaem = 1},
       Opcoes(),
       Identifica + Confirma + Prepara + Lista{"conduz transferencia", "fecha", "liga nova"} +
           Transfere + Registra,
       C::Atualizada,
       R::Sucesso,
       "Arquivo transferido com sucesso!",
       true},
      {"caiu de novo",
       {.ligacoesQueCaem = 2},
       Opcoes(),
       Identifica + Confirma + Prepara +
           Lista{"conduz transferencia", "fecha", "liga nova", "conduz transferencia"} + Registra,
       C::Falhou,
       R::ConexaoPerdida,
       "Conexão com a impressora perdida!",
       false},
      {"--check: a atualizar",
       {},
       Opcoes(true),
       Identifica + Lista{"prepara imagem 20001", "mostra concluiu", "conclui"},
       C::Atualizada,
       std::nullopt,
       "atualizaria de 03.10.00 (01/02/2016) para 03.20.00 (04/10/2017)",
       false},
      {"--check: sem imagem",
       {.imagem = false},
       Opcoes(true),
       Identifica + Lista{"prepara imagem 20001", "mostra concluiu", "conclui"},
       C::ErroImagem,
       std::nullopt,
       "sem imagem utilizável: Firmware não enviado",
       false},
      {"--check: atual",
       {.versao = VersaoNova},
       Opcoes(true),
       Identifica + Lista{"mostra concluiu", "conclui"},
       C::JaAtualizada,
       std::nullopt,
       "Impressora já possui versão atualizada",
       false},
      // Planning goes on past a request to stop: the printer is identified, and nothing more is
      // sent whatever the plan says.
      {"--check: parada depois de identificar",
       {.pararAntesDaAcao = 3},
       Opcoes(true),
       Identifica + Lista{"parar", "prepara imagem 20001", "mostra concluiu", "conclui"},
       C::Atualizada,
       std::nullopt,
       "atualizaria",
       false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    MaquinaVisita visita(c.opcoes);
    Conducao conducao(visita, c.roteiro);
    EXPECT_EQ(conducao.Roda(), c.feito);
    const RelatorioVisita& r = visita.Relatorio();
    EXPECT_TRUE(visita.Concluiu());
    EXPECT_EQ(r.resultado, c.resultado);
    EXPECT_EQ(r.desfecho, c.desfecho);
    EXPECT_EQ(r.texto.rfind(c.texto, 0), 0u) << r.texto;
    EXPECT_EQ(r.EmModoAtualizacao(), c.emModo);
    EXPECT_EQ(r.Identificada(), c.roteiro.conecta && c.roteiro.etiqueta == ":20001" &&
                                    std::string(c.nome).rfind("parada antes de conectar", 0) != 0);
    if (c.desfecho == R::Sucesso) {
      EXPECT_EQ(r.imagem->versao, "03.20.00");
      EXPECT_GT(r.segundos, 5.0) << "the erase and the blocks' pauses, in the script's time";
    }
  }
}

// The plan of --check, as data.
TEST(MaquinaVisita, PlanoDoCheck) {
  const struct {
    Roteiro roteiro;
    std::optional<Plano> plano;
    const char* palavra;
    int saida;
  } casos[] = {
      {{}, Plano::Atualizar, "update", 0},
      {{.versao = VersaoNova}, Plano::Atual, "current", 0},
      {{.imagem = false}, Plano::Falha, "image_error", 65},
      {{.conecta = false}, std::nullopt, "not_found", 2},
      {{.etiqueta = ":20004"}, std::nullopt, "not_identified", 2},
      {{.pararAntesDaAcao = 1}, Plano::Falha, "cancelled", 5},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.palavra);
    MaquinaVisita visita(Opcoes(true));
    Conducao conducao(visita, c.roteiro);
    conducao.Roda();
    const RelatorioVisita& r = visita.Relatorio();
    EXPECT_EQ(r.plano, c.plano);
    EXPECT_EQ(PalavraDoPlano(r), c.palavra);
    EXPECT_EQ(SaidaDoPlano(r), c.saida);
    EXPECT_EQ(std::count(conducao.feito.begin(), conducao.feito.end(), "registra"), 0)
        << "a plan is never recorded";
  }
}

// After a good update the printer is looked for again, once a second, for a minute at most.
TEST(MaquinaVisita, VerificacaoDepoisDoReinicio) {
  const struct {
    const char* nome;
    Roteiro::Volta volta;
    C resultado;
    std::optional<bool> verificada;
    std::optional<std::string> data;
    int procuras;
  } casos[] = {
      {"data nova", Roteiro::Volta::Nova, C::Atualizada, true, "04/10/2017", 1},
      {"data velha", Roteiro::Volta::Velha, C::VerificacaoFalhou, false, "01/02/2016", 1},
      // A second's pause and a detection pass that finds nothing, again and again for a minute.
      {"nunca volta", Roteiro::Volta::Nunca, C::VerificacaoFalhou, false, std::nullopt,
       60000 / (1000 + static_cast<int>(
                           (tempos::PausaAntesIdentificacao + 2 * tempos::PausaConsulta).count())) +
           1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Roteiro roteiro;
    roteiro.volta = c.volta;
    MaquinaVisita visita(Opcoes(false, true));
    Conducao conducao(visita, roteiro);
    const Lista feito = conducao.Roda();
    const RelatorioVisita& r = visita.Relatorio();
    EXPECT_EQ(r.resultado, c.resultado);
    EXPECT_EQ(r.verificada, c.verificada);
    EXPECT_EQ(r.dataVerificada, c.data);
    EXPECT_EQ(std::count(feito.begin(), feito.end(), "espera 1000"), c.procuras);
    // The transfer's end, then the link let go before the first look.
    const auto saiu = std::find(feito.begin(), feito.end(), "sai de modo");
    ASSERT_NE(saiu, feito.end());
    EXPECT_EQ(*(saiu + 1), "fecha");
    EXPECT_EQ(*(saiu + 2), "mostra verificando");
    EXPECT_NE(r.Mensagem().find(c.data ? "Verificada: " : "não voltou a responder"),
              std::string::npos)
        << r.Mensagem();
  }
}

// The window's visit begins at the question, for the printer its detection identified; the
// answer brings the printer as the detection left it when the user answered.
TEST(MaquinaVisita, DaJanelaComecaNaPergunta) {
  Identificacao id;
  id.ModeloDetectado = 20001;
  id.NomeModelo = "ZQ417 L";
  MaquinaVisita visita(Opcoes(), id);
  AcoesVisita a = visita.Trata(EventoVisita::Inicia({}));
  ASSERT_TRUE(a.acao);
  EXPECT_EQ(a.acao->tipo, AcaoVisita::Tipo::PedeConfirmacao);
  Identificacao outra = id;
  outra.ModeloDetectado = 20004;  // out of the catalogue
  a = visita.Trata(EventoVisita::Respondeu(true, {}, outra));
  EXPECT_TRUE(visita.Concluiu()) << "nothing to prepare an image for";
  EXPECT_EQ(visita.Relatorio().desfecho, R::ImagemInvalida);
  EXPECT_EQ(visita.Relatorio().texto, "Firmware não enviado: modelo 20004 fora do catálogo.");
}

// An event the visit's stage does not wait for is a driver's fault, told by name.
TEST(MaquinaVisita, EventoForaDeHoraFalhaComNome) {
  MaquinaVisita visita(Opcoes());
  visita.Trata(EventoVisita::Inicia({}));
  try {
    visita.Trata(EventoVisita::Respondeu(true, {}));
    FAIL() << "an answer while connecting was taken";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "MaquinaVisita: evento Respondeu na etapa Conectando");
  }
  const std::array<std::uint8_t, TamDataImpr> data{};
  MaquinaTransferencia transferencia(
      std::make_shared<const ImagemPreparada>(PreparaImagem(ImagemFirmware{Bytes(10, 1)})), data,
      ViaLink::Rede);
  transferencia.Trata(Evento::Inicia({}));
  try {
    transferencia.Trata(Evento::Leu(2, {}, {}));
    FAIL() << "a read while writing was taken";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "MaquinaTransferencia: evento Leu na etapa ConsultaVersao");
  }
}

}  // namespace
}  // namespace zq417
