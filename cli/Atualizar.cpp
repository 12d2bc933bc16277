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
#include "Recapitulacao.h"
#include "Tela.h"
#include "Uso.h"
#include "common/Caminhos.h"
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

bool PerguntaConfirmacao(int quantas) {
  std::fprintf(stderr, "Confirma atualização de %d %s? [s/N] ", quantas,
               quantas == 1 ? "impressora" : "impressoras");
  std::fflush(stderr);
  std::string resposta;
  if (!std::getline(std::cin, resposta)) return false;
  return resposta == "s" || resposta == "S" || resposta == "sim" || resposta == "Sim";
}

// The question, answered at the terminal. Nothing is under way meanwhile and nothing of an update
// has been sent: a request to stop ends the program there, saying so.
bool ConfirmaAteParada(int quantas) {
  const Parada::Registro encerra = Parada::DoPrograma().AoPedir([] {
    std::fprintf(stderr, "\nInterrompido: nada foi enviado às impressoras.\n");
    EncerraJa(SaidaNaoAtualizada);
  });
  return PerguntaConfirmacao(quantas);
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

// Pads to `largura` characters (not bytes: the texts are UTF-8), cutting what is longer.
std::string Coluna(const std::string& texto, std::size_t largura) {
  const std::string cortado = Corta(texto, largura);
  const std::size_t caracteres = Caracteres(cortado);
  return cortado + std::string(largura > caracteres ? largura - caracteres : 0, ' ');
}

// The table of every printer, in the targets' order, at most `largura` characters a line: on a
// narrow terminal the resends and the firmware's date go first, then the columns narrow.
void ImprimeResumo(const std::vector<RelatorioVisita>& relatorios, std::size_t largura) {
  std::size_t alvo = 10, modelo = 6, resultado = 9;
  for (const RelatorioVisita& r : relatorios) {
    alvo = std::max(alvo, Caracteres(r.alvo));
    modelo = std::max(modelo, Caracteres(r.modelo));
    resultado = std::max(resultado, Caracteres(Descreve(r.resultado).resumo) +
                                        (r.verificada && *r.verificada ? 13 : 0));
  }
  alvo = std::min<std::size_t>(alvo, 22);
  modelo = std::min<std::size_t>(modelo, 10);
  resultado = std::min<std::size_t>(resultado, 32);
  std::size_t antes = 21;
  constexpr std::size_t duracao = 8, reenvios = 18;
  const auto total = [&](bool comReenvios) {
    return alvo + modelo + antes + resultado + duracao + 4 + (comReenvios ? reenvios + 1 : 0);
  };
  const bool comReenvios = total(true) <= largura;
  if (total(false) > largura) antes = 8;  // the version without its date
  while (total(false) > largura && resultado > 12) --resultado;
  while (total(false) > largura && alvo > 12) --alvo;
  std::string cabecalho = Coluna("Impressora", alvo) + " " + Coluna("Modelo", modelo) + " " +
                          Coluna(antes > 8 ? "Versão anterior" : "Versão", antes) + " " +
                          Coluna("Resultado", resultado) + " " + Coluna("Duração", duracao);
  if (comReenvios) cabecalho += " Reenvios/Reinícios";
  std::printf("\n%s\n", Corta(cabecalho, largura).c_str());
  for (const RelatorioVisita& r : relatorios) {
    std::string versao = r.versaoAntes.empty() ? "-" : r.versaoAntes;
    if (antes > 8 && !r.versaoAntes.empty()) versao += " (" + r.dataAntes + ")";
    std::string resumo(Descreve(r.resultado).resumo);
    if (r.verificada && *r.verificada) resumo += " e verificada";
    char texto[32];
    std::snprintf(texto, sizeof texto, "%.1f s", r.segundos);
    std::string linha =
        Coluna(r.alvo, alvo) + " " + Coluna(r.modelo.empty() ? "-" : r.modelo, modelo) + " " +
        Coluna(versao, antes) + " " + Coluna(resumo, resultado) + " " + Coluna(texto, duracao);
    if (comReenvios) linha += " " + std::to_string(r.reenvios) + "/" + std::to_string(r.reinicios);
    std::printf("%s\n", Corta(linha, largura).c_str());
    if (r.resultado != ResultadoComando::Atualizada &&
        r.resultado != ResultadoComando::JaAtualizada) {
      if (const std::string mensagem = EmUmaLinha(r.Mensagem()); !mensagem.empty())
        std::fputs(Quebrado(mensagem, largura, "    ", "    ").c_str(), stdout);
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

// How to ask again, for the printers that need it: the options that say what is done to them.
ComandoDeNovo DeNovo(const OpcoesAtualizar& opcoes) {
  ComandoDeNovo deNovo;
  if (opcoes.planejar) deNovo.opcoes.push_back("--check");
  if (opcoes.verificar) deNovo.opcoes.push_back("--verify");
  if (opcoes.permiteAntiga) deNovo.opcoes.push_back("--allow-older");
  // Beside the history of updates, the user's own.
  deNovo.pasta = TextoDoCaminho(ArquivoHistorico().parent_path());
  return deNovo;
}

// The recap ends every run: on standard output after the table, or on standard error when the
// standard output is JSON.
void ImprimeRecapitulacao(const std::vector<RelatorioVisita>& relatorios,
                          const OpcoesAtualizar& opcoes) {
  std::FILE* saida = opcoes.json || opcoes.progressoJson ? stderr : stdout;
  const std::string texto =
      Recapitulacao(relatorios, opcoes.planejar, DeNovo(opcoes), LarguraDe(saida));
  std::fputs(texto.c_str(), saida);
  std::fflush(saida);
}

// --check: what an update would do to each identified printer, and nothing more sent.
int Planeja(const Frota& frota, const OpcoesAtualizar& opcoes) {
  int saida = SaidaSucesso;
  std::vector<RelatorioVisita> relatorios;
  for (const auto& visita : frota.visitas) {
    const RelatorioVisita& r = visita->Relatorio();
    relatorios.push_back(r);
    saida = MaisGrave(saida, SaidaDoPlano(r));
    if (opcoes.json)
      ImprimeJson(JsonDoPlano(r));
    else if (!opcoes.quieto)
      std::fputs(Quebrado(LinhaDoPlano(r), LarguraDe(stdout), "", "    ").c_str(), stdout);
  }
  ImprimeRecapitulacao(relatorios, opcoes);
  return saida;
}

}  // namespace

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

int Atualizar(const OpcoesAtualizar& opcoes) {
  const auto firmware = EscolheFirmwareDaExecucao(opcoes);
  ImagensCompartilhadas imagens(FonteDe(firmware));
  const FonteImagem fonte = [&imagens](const ModeloImpressora& m) { return imagens(m); };
  const Historico historico("zq417");
  // The events of --progress-json and the bars are never mixed: with the events, no bars.
  std::optional<Progresso> barras;
  if (!opcoes.progressoJson && !opcoes.quieto) barras.emplace(stderr);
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
  if (!opcoes.quieto && opcoes.destinos.size() > 1) {
    std::fprintf(stderr, "Identificando %zu impressoras…\n", opcoes.destinos.size());
    std::fflush(stderr);
  }
  frota->Identifica();
  if (opcoes.planejar) return Planeja(*frota, opcoes);
  std::vector<const RelatorioVisita*> identificados;
  std::vector<bool> aAtualizar;
  for (const auto& visita : frota->visitas) {
    identificados.push_back(&visita->Relatorio());
    aAtualizar.push_back(visita->EsperaResposta());
  }
  const int quantas = static_cast<int>(std::count(aAtualizar.begin(), aAtualizar.end(), true));
  if (!opcoes.quieto) {
    std::fputs(Apresentacao(identificados, aAtualizar, LarguraDe(stderr)).c_str(), stderr);
    std::fflush(stderr);
  }
  // Told to stop while they were identified, the visits hear of it before the answer: none of
  // them reaches its printer again.
  const bool sim = parada.Pedida() || quantas == 0 || opcoes.sim || ConfirmaAteParada(quantas);
  if (barras && sim && quantas > 0 && !parada.Pedida()) barras->Comeca(quantas);
  AtualizaComProgresso(*frota, sim, barras ? &*barras : nullptr);

  int saida = SaidaSucesso;
  std::vector<RelatorioVisita> relatorios;
  for (const auto& visita : frota->visitas) {
    relatorios.push_back(visita->Relatorio());
    relatorios.back().erroHistorico = acompanhamento.ErroHistorico(visita->Relatorio());
    saida = MaisGrave(saida, relatorios.back().Saida());
  }
  if (opcoes.json || opcoes.progressoJson) {
    for (const RelatorioVisita& r : relatorios) ImprimeJson(JsonDaVisita(r));
  } else if (!opcoes.quieto) {
    ImprimeResumo(relatorios, LarguraDe(stdout));
  }
  ImprimeRecapitulacao(relatorios, opcoes);
  return saida;
}

int AtualizarEmBancada(const OpcoesAtualizar& opcoes) {
  Bancada bancada;
  if (std::string motivo; !bancada.Inicia(&motivo)) {
    Erro("não foi possível acompanhar as portas: " + motivo);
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
    if (!opcoes.progressoJson && !opcoes.quieto) barras.emplace(stderr);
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
      if (!opcoes.quieto)
        std::fputs(Corta(LinhaDoPlanoDeAtualizacao(visita.Relatorio()), LarguraDe(stderr))
                       .append("\n")
                       .c_str(),
                   stderr);
      if (barras && !Parada::DoPrograma().Pedida()) barras->Comeca(1);
      AtualizaComProgresso(*frota, true, barras ? &*barras : nullptr);
    }
    bancada.Atendida(*porta);
    RelatorioVisita r = visita.Relatorio();
    r.erroHistorico = acompanhamento.ErroHistorico(visita.Relatorio());
    if (opcoes.json || opcoes.progressoJson)
      ImprimeJson(JsonDaVisita(r));
    else if (!opcoes.quieto)
      std::fputs(Quebrado(LinhaDoResultado(r), LarguraDe(stdout), "", "    ").c_str(), stdout);
    std::fflush(stdout);
    saida = MaisGrave(saida, r.Saida());
    relatorios.push_back(r);
  }
  if (!opcoes.json && !opcoes.progressoJson && !opcoes.quieto)
    ImprimeResumo(relatorios, LarguraDe(stdout));
  ImprimeRecapitulacao(relatorios, opcoes);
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
                   "Impressoras atendidas ao mesmo tempo, 1 ou mais (padrão: todas, até onde os "
                   "descritores de arquivo do sistema permitirem)")
      ->type_name("N")
      ->check(PeloMenos(1));
  sub_->add_flag("--verify", opcoes_.verificar,
                 "Depois do sucesso, espera a impressora voltar e confere a nova data");
  sub_->add_flag("--json", opcoes_.json, "Um objeto JSON por impressora");
  sub_->add_flag("--quiet", opcoes_.quieto,
                 "Mostra só o resumo do fim e os erros: nem a lista do início, nem o progresso, "
                 "nem a tabela");
  sub_->add_flag("--allow-older", opcoes_.permiteAntiga,
                 "Envia a imagem de um kit mesmo quando ela é mais antiga que a embutida no "
                 "programa (nunca a uma impressora com firmware mais novo que ela)");
  auto* loop =
      sub_->add_flag("--loop", bancada_,
                     "Com --serial auto e --yes: uma impressora depois da outra, cada uma ao "
                     "ser ligada, conferida após reiniciar, até Ctrl-C");
  loop->needs(sim);  // nobody to answer between one printer and the next
  sub_->add_flag("--check", opcoes_.planejar,
                 "Só identifica e diz o que faria a cada impressora; nada mais é enviado")
      ->excludes(loop);
  auto* eventos =
      sub_->add_flag("--progress-json", opcoes_.progressoJson,
                     "Eventos de progresso em JSON, um por linha na saída padrão (started, entry, "
                     "block, finished), sem as barras; o resultado em JSON no fim");
  sub_->add_option("--progress-step", opcoes_.passoProgresso,
                   "Com --progress-json: um evento block a cada N por cento, de 1 a 100 (padrão "
                   "10)")
      ->type_name("N")
      ->check(CLI::Range(1, 100).description(""))
      ->needs(eventos);
}

int SubcomandoUpdate::Executa() {
  // Ctrl-C, SIGTERM or the console closing never cut a transfer: from here on they come to the
  // run, before any thread is started.
  Parada::DoPrograma().Desvia(true);
  // Every network target read and checked before anything is sent; every bad one told.
  AlvosDaExecucao alvos = ReuneAlvos(tcp_, arquivoAlvos_);
  if (!alvos.erros.empty()) {
    ImprimeErrosDeAlvos(alvos.erros, opcoes_.json);
    return SaidaUso;
  }
  // --serial auto: the one printer port present; with --loop, each one as it is plugged in.
  if (bancada_ && serial_ != PortaAutomatica) {
    Erro(std::string("--loop precisa de --serial ") + PortaAutomatica);
    return SaidaUso;
  }
  if (bancada_) return AtualizarEmBancada(opcoes_);
  if (serial_ == PortaAutomatica) {
    std::string erro;
    int saida = SaidaUso;
    const auto destino = PortaUnica(erro, saida);
    if (!destino) {
      Erro(erro);
      return saida;
    }
    opcoes_.destinos.push_back(*destino);
  } else if (!serial_.empty()) {
    opcoes_.destinos.push_back(DestinoSerial(serial_));
  }
  for (Destino& d : alvos.destinos) opcoes_.destinos.push_back(std::move(d));
  if (opcoes_.destinos.empty()) {
    Erro("nenhuma impressora: use --serial, --tcp ou --targets");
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
