#include "Atualizar.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include <CLI/CLI.hpp>

#include "Acompanhamento.h"
#include "Bancada.h"
#include "Comando.h"
#include "Frota.h"
#include "Parada.h"
#include "Progresso.h"
#include "Uso.h"
#include "common/Citacao.h"
#include "common/Sistema.h"
#include "update/Historico.h"
#include "update/Imagens.h"
#include "update/Textos.h"

namespace zq417::cli {

namespace {

// The report of a printer called off by a request to stop before its entry packet.
constexpr const char* TextoInterrompida =
    "Interrompida antes de entrar em modo de atualização: a impressora não foi alterada.";

bool PerguntaConfirmacao() {
  std::fprintf(stderr, "%s [s/N] ", TextoConfirmaAtualizacao.data());
  std::fflush(stderr);
  std::string resposta;
  if (!std::getline(std::cin, resposta)) return false;
  return resposta == "s" || resposta == "S" || resposta == "sim" || resposta == "Sim";
}

// The question, answered at the terminal. Nothing is under way meanwhile and nothing of an update
// has been sent: a request to stop ends the program there, saying so.
bool ConfirmaAteParada() {
  const Parada::Registro encerra = Parada::DoPrograma().AoPedir([] {
    std::fprintf(stderr, "\nInterrompido: nada foi enviado às impressoras.\n");
    EncerraJa(SaidaNaoAtualizada);
  });
  return PerguntaConfirmacao();
}

// The answer to every visit that waits for one, then the updates, told through the bars when
// given: a request to stop says so above them, and they are drawn again below it.
void AtualizaComProgresso(Frota& frota, bool sim, Progresso* barras) {
  Parada& parada = Parada::DoPrograma();
  if (barras) parada.DefineSaida([barras](const std::string& linha) { barras->Aviso(linha); });
  frota.Atualiza(sim);
  parada.DefineSaida(nullptr);
  if (barras) barras->Fecha();
}

// Pads to `largura` characters (not bytes: the texts are UTF-8).
std::string Coluna(const std::string& texto, std::size_t largura) {
  std::size_t caracteres = 0;
  for (const char c : texto) caracteres += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return texto + std::string(largura > caracteres ? largura - caracteres : 0, ' ');
}

void ImprimeResumo(const std::vector<RelatorioVisita>& relatorios) {
  std::printf("\n%s %s %s %s %s %s\n", Coluna("Impressora", 22).c_str(),
              Coluna("Modelo", 10).c_str(), Coluna("Versão anterior", 22).c_str(),
              Coluna("Resultado", 32).c_str(), Coluna("Duração", 8).c_str(), "Reenvios/Reinícios");
  for (const RelatorioVisita& r : relatorios) {
    const std::string antes =
        r.versaoAntes.empty() ? "-" : r.versaoAntes + " (" + r.dataAntes + ")";
    std::string resultado(Descreve(r.resultado).resumo);
    if (r.verificada && *r.verificada) resultado += " e verificada";
    char duracao[32];
    std::snprintf(duracao, sizeof duracao, "%.1f s", r.segundos);
    std::printf("%s %s %s %s %s %d/%d\n", Coluna(r.alvo, 22).c_str(),
                Coluna(r.modelo.empty() ? "-" : r.modelo, 10).c_str(), Coluna(antes, 22).c_str(),
                Coluna(resultado, 32).c_str(), Coluna(duracao, 8).c_str(), r.reenvios, r.reinicios);
    if (r.resultado != ResultadoComando::Atualizada &&
        r.resultado != ResultadoComando::JaAtualizada) {
      if (const std::string mensagem = r.Mensagem(); !mensagem.empty())
        std::printf("    %s\n", EmUmaLinha(mensagem).c_str());
    }
  }
}

void ImprimeJson(const nlohmann::ordered_json& j) {
  std::printf("%s\n", j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

// The images this run sends, chosen once so that what each printer is offered is what it is sent;
// what was refused or set aside is said on standard error before anything else.
std::shared_ptr<const FirmwareDisponivel> EscolheFirmwareDaExecucao(const OpcoesAtualizar& opcoes) {
  FontesFirmware fontes = FontesDoPrograma();
  fontes.permiteAntiga = opcoes.permiteAntiga;
  auto disponivel = std::make_shared<const FirmwareDisponivel>(EscolheFirmware(fontes));
  for (const Recusa& recusa : disponivel->recusas)
    std::fprintf(stderr, "Aviso: %s\n", recusa.Texto().c_str());
  for (const FirmwareEscolhido& f : disponivel->modelos)
    if (!f.aviso.empty()) std::fprintf(stderr, "Aviso: %s\n", f.aviso.c_str());
  std::fflush(stderr);
  return disponivel;
}

// What every visit of the run is asked for.
OpcoesVisita OpcoesDasVisitas(const OpcoesAtualizar& opcoes, const FirmwareDisponivel& firmware) {
  OpcoesVisita o;
  o.planeja = opcoes.planejar;
  o.verifica = opcoes.verificar;
  // A fleet's printers wait idle through the question, and one may drop its connection meanwhile.
  o.religaOciosa = true;
  o.oferta = firmware.Oferta();
  o.textoParada = TextoInterrompida;
  return o;
}

// --check: what an update would do to each identified printer, and nothing more sent.
int Planeja(const Frota& frota, bool json) {
  int saida = SaidaSucesso;
  int aAtualizar = 0, atuais = 0, naoAlcancadas = 0, semImagem = 0;
  for (const auto& visita : frota.visitas) {
    const RelatorioVisita& r = visita->Relatorio();
    switch (r.plano.value_or(Plano::Falha)) {
      case Plano::Atualizar:
        ++aAtualizar;
        break;
      case Plano::Atual:
        ++atuais;
        break;
      case Plano::Falha:
        ++(r.resultado == ResultadoComando::ErroImagem ? semImagem : naoAlcancadas);
        break;
    }
    saida = MaisGrave(saida, SaidaDoPlano(r));
    if (json)
      ImprimeJson(JsonDoPlano(r));
    else
      std::printf("%s\n", LinhaDoPlano(r).c_str());
  }
  if (!json)
    std::printf(
        "\nPlano: a atualizar %d; já atualizadas %d; não encontradas ou não identificadas %d; sem "
        "imagem utilizável %d. Nada foi enviado às impressoras.\n",
        aAtualizar, atuais, naoAlcancadas, semImagem);
  return saida;
}

}  // namespace

int Atualizar(const OpcoesAtualizar& opcoes) {
  const auto firmware = EscolheFirmwareDaExecucao(opcoes);
  ImagensCompartilhadas imagens(FonteDe(firmware));
  const FonteImagem fonte = [&imagens](const ModeloImpressora& m) { return imagens(m); };
  const Historico historico("zq417");
  // The events of --progress-json and the bars are never mixed: with the events, no bars.
  std::optional<Progresso> barras;
  if (!opcoes.progressoJson) barras.emplace(stderr);
  Acompanhamento acompanhamento(barras ? &*barras : nullptr, opcoes.progressoJson,
                                opcoes.passoProgresso, &historico);
  // A serial port is driven by the blocking driver; network printers, any number, by the event
  // loop.
  const OpcoesVisita visitas = OpcoesDasVisitas(opcoes, *firmware);
  const bool serial = std::any_of(opcoes.destinos.begin(), opcoes.destinos.end(),
                                  [](const Destino& d) { return d.serial; });
  const std::unique_ptr<Frota> frota =
      serial ? FrotaBloqueante(opcoes.destinos, opcoes.jobs, visitas, fonte, acompanhamento)
             : FrotaEventos(opcoes.destinos, opcoes.jobs, visitas, fonte, acompanhamento);
  Parada& parada = Parada::DoPrograma();
  const Parada::Registro chamaFora = parada.AoPedir([&frota] { frota->Interrompe(); });

  // Who is there, and what each needs.
  frota->Identifica();
  if (opcoes.planejar) return Planeja(*frota, opcoes.json);
  bool algumaAtualizar = false;
  for (const auto& visita : frota->visitas) {
    const RelatorioVisita& r = visita->Relatorio();
    if (visita->EsperaResposta()) {
      std::fprintf(stderr, "%s\n", LinhaDoPlanoDeAtualizacao(r).c_str());
      algumaAtualizar = true;
    } else {
      std::fprintf(stderr, "%s: %s\n", r.alvo.c_str(), r.Mensagem().c_str());
    }
  }
  // Told to stop while they were identified, the visits hear of it before the answer: none of
  // them reaches its printer again.
  const bool sim = parada.Pedida() || !algumaAtualizar || opcoes.sim || ConfirmaAteParada();
  AtualizaComProgresso(*frota, sim, barras ? &*barras : nullptr);

  int saida = SaidaSucesso;
  std::vector<RelatorioVisita> relatorios;
  for (const auto& visita : frota->visitas) {
    relatorios.push_back(visita->Relatorio());
    saida = MaisGrave(saida, relatorios.back().Saida());
  }
  if (opcoes.json || opcoes.progressoJson) {
    for (const RelatorioVisita& r : relatorios) ImprimeJson(JsonDaVisita(r));
  } else {
    ImprimeResumo(relatorios);
  }
  return saida;
}

int AtualizarEmBancada(const OpcoesAtualizar& opcoes) {
  Bancada bancada;
  if (std::string motivo; !bancada.Inicia(&motivo)) {
    std::fprintf(stderr, "Não foi possível acompanhar as portas: %s\n", motivo.c_str());
    return SaidaNaoIdentificada;
  }
  std::fprintf(stderr,
               "Aguardando impressoras nas portas USB. Ctrl-C encerra, depois da impressora em "
               "curso.\n");
  const Historico historico("zq417");
  std::vector<RelatorioVisita> relatorios;
  int saida = SaidaSucesso;
  while (const std::optional<std::string> porta = bancada.Proxima()) {
    // The images are chosen again for each printer: a kit dropped into a folder meanwhile counts
    // from the next one on.
    const auto firmware = EscolheFirmwareDaExecucao(opcoes);
    ImagensCompartilhadas imagens(FonteDe(firmware));
    std::optional<Progresso> barras;
    if (!opcoes.progressoJson) barras.emplace(stderr);
    Acompanhamento acompanhamento(barras ? &*barras : nullptr, opcoes.progressoJson,
                                  opcoes.passoProgresso, &historico);
    // Each printer is a visit of its own on the blocking driver, checked after its restart as
    // --verify does: back on the same port, it is not a new printer.
    OpcoesVisita visitas = OpcoesDasVisitas(opcoes, *firmware);
    visitas.verifica = true;
    const std::unique_ptr<Frota> frota = FrotaBloqueante(
        {bancada.DestinoDe(*porta)}, 1, visitas,
        [&imagens](const ModeloImpressora& m) { return imagens(m); }, acompanhamento);
    const Parada::Registro chamaFora =
        Parada::DoPrograma().AoPedir([&frota] { frota->Interrompe(); });
    frota->Identifica();
    const MaquinaVisita& visita = *frota->visitas.front();
    if (visita.EsperaResposta()) {
      std::fprintf(stderr, "%s\n", LinhaDoPlanoDeAtualizacao(visita.Relatorio()).c_str());
      AtualizaComProgresso(*frota, true, barras ? &*barras : nullptr);
    }
    bancada.Atendida(*porta);
    const RelatorioVisita& r = visita.Relatorio();
    if (opcoes.json || opcoes.progressoJson)
      ImprimeJson(JsonDaVisita(r));
    else
      std::printf("%s\n", LinhaDoResultado(r).c_str());
    std::fflush(stdout);
    saida = MaisGrave(saida, r.Saida());
    relatorios.push_back(r);
  }
  if (!opcoes.json && !opcoes.progressoJson) ImprimeResumo(relatorios);
  return saida;
}

namespace {

class SubcomandoUpdate final : public Comando {
 public:
  void Registra(CLI::App& programa) override;
  bool Escolhido() const override { return sub_->parsed(); }
  int Executa() override;

 private:
  CLI::App* sub_ = nullptr;
  std::string serial_;
  bool bancada_ = false;  // --loop
  std::vector<std::string> tcp_;
  std::string arquivoAlvos_;
  OpcoesAtualizar opcoes_;
};

void SubcomandoUpdate::Registra(CLI::App& programa) {
  sub_ = programa.add_subcommand(
      "update", "Identifica e atualiza uma ou várias impressoras (várias em paralelo).");
  auto* serial = sub_->add_option("--serial", serial_,
                                  "Porta serial: nome (COM5, ttyACM0), caminho do dispositivo, ou "
                                  "auto: a única porta de impressora presente")
                     ->type_name("PORTA");
  auto* tcp = sub_->add_option("--tcp", tcp_, "Endereço IPv4 e porta TCP (repetível)")
                  ->type_name("ENDEREÇO[:PORTA]");
  auto* alvos = sub_->add_option("--targets", arquivoAlvos_,
                                 "Arquivo com um ENDEREÇO[:PORTA] por linha (# comenta)")
                    ->type_name("ARQUIVO");
  serial->excludes(tcp)->excludes(alvos);
  auto* sim = sub_->add_flag("--yes", opcoes_.sim, "Não pede confirmação");
  sub_->add_option("--jobs", opcoes_.jobs,
                   "Impressoras atendidas ao mesmo tempo (padrão: todas, até onde os descritores "
                   "de arquivo do sistema permitirem)")
      ->type_name("N")
      ->check(PeloMenos(1));
  sub_->add_flag("--verify", opcoes_.verificar,
                 "Depois do sucesso, espera a impressora voltar e confere a nova data");
  sub_->add_flag("--json", opcoes_.json, "Um objeto JSON por impressora");
  sub_->add_flag("--allow-older", opcoes_.permiteAntiga,
                 "Envia a imagem de um kit mesmo quando ela é mais antiga que a embutida no "
                 "programa (nunca a uma impressora com firmware mais novo que ela)");
  auto* loop = sub_->add_flag("--loop", bancada_,
                              "Com --serial auto: uma impressora depois da outra, cada uma ao ser "
                              "ligada, conferida após reiniciar, até Ctrl-C");
  loop->needs(sim);  // nobody to answer between one printer and the next
  sub_->add_flag("--check", opcoes_.planejar,
                 "Só identifica e diz o que faria a cada impressora; nada mais é enviado")
      ->excludes(loop);
  auto* eventos =
      sub_->add_flag("--progress-json", opcoes_.progressoJson,
                     "Eventos de progresso em JSON, um por linha na saída padrão (started, entry, "
                     "block, finished), sem as barras; o resultado em JSON no fim");
  sub_->add_option("--progress-step", opcoes_.passoProgresso,
                   "Com --progress-json: um evento block a cada N por cento (padrão 10)")
      ->type_name("N")
      ->check(CLI::Range(1, 100).description("de 1 a 100"))
      ->needs(eventos);
}

int SubcomandoUpdate::Executa() {
  // Ctrl-C, SIGTERM or the console closing never cut a transfer: from here on they come to the
  // run, before any thread is started.
  Parada::DoPrograma().Desvia(true);
  std::vector<std::string> tcp = tcp_;
  if (std::string erro; !arquivoAlvos_.empty() && !LeAlvos(arquivoAlvos_, tcp, erro)) {
    std::fprintf(stderr, "não foi possível ler o arquivo de alvos %s: %s\n",
                 Citacao(arquivoAlvos_).c_str(), erro.c_str());
    return SaidaUso;
  }
  // --serial auto: the one printer port present; with --loop, each one as it is plugged in.
  if (bancada_ && serial_ != PortaAutomatica) {
    std::fprintf(stderr, "--loop precisa de --serial %s\n", PortaAutomatica);
    return SaidaUso;
  }
  if (bancada_) return AtualizarEmBancada(opcoes_);
  if (serial_ == PortaAutomatica) {
    std::string erro;
    int saida = SaidaUso;
    const auto destino = PortaUnica(erro, saida);
    if (!destino) {
      std::fprintf(stderr, "%s\n", erro.c_str());
      return saida;
    }
    opcoes_.destinos.push_back(*destino);
  } else if (!serial_.empty()) {
    opcoes_.destinos.push_back(DestinoSerial(serial_));
  }
  for (const auto& t : tcp) {
    const auto destino = DestinoTcpDigitado(t);
    if (!destino) return SaidaUso;
    opcoes_.destinos.push_back(*destino);
  }
  if (opcoes_.destinos.empty()) {
    std::fprintf(stderr, "nenhuma impressora: use --serial, --tcp ou --targets\n");
    return SaidaUso;
  }
  AumentaLimiteArquivos();
  return Atualizar(opcoes_);
}

}  // namespace

std::unique_ptr<Comando> ComandoAtualizar() {
  return std::make_unique<SubcomandoUpdate>();
}

}  // namespace zq417::cli
