// zq417: the updater's command line.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "Alvo.h"
#include "Atualizar.h"
#include "Bancada.h"
#include "CodigosSaida.h"
#include "Firmware.h"
#include "ListaHistorico.h"
#include "Parada.h"
#include "Uso.h"
#include "common/Caminhos.h"
#include "common/Citacao.h"
#include "common/PontoDeEntrada.h"
#include "common/Relogio.h"
#include "common/Sistema.h"
#include "common/Versao.h"
#include "ident/Identificacao.h"
#include "link/Descoberta.h"
#include "printer/Impressora.h"
#include "protocol/Catalogo.h"
#include "update/Historico.h"
#include "update/Imagens.h"
#include "update/Textos.h"

namespace zq417::cli {
namespace {

struct OpcoesIdentificar {
  std::string serial;
  std::string tcp;
  bool json = false;
};

void ImprimeFalha(bool json, const std::string& mensagem) {
  if (json) {
    std::printf("%s\n",
                nlohmann::ordered_json{{"schema", zq417::VersaoEsquema}, {"error", mensagem}}
                    .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                    .c_str());
  }
  std::fprintf(stderr, "%s\n", mensagem.c_str());
}

// A network printer as the user named it; when the text is no printer's ADDRESS[:PORT], says so.
std::optional<Destino> DestinoTcpDigitado(const std::string& texto) {
  std::string motivo;
  std::optional<Destino> destino = DestinoTcp(texto, &motivo);
  if (!destino) std::fprintf(stderr, "%s\n", motivo.c_str());
  return destino;
}

int Identificar(const OpcoesIdentificar& op) {
  const std::optional<Destino> destino =
      op.serial.empty() ? DestinoTcpDigitado(op.tcp) : DestinoSerial(op.serial);
  if (!destino) return SaidaUso;
  // The printer's date is compared with that of the image an update would send.
  const FirmwareDisponivel firmware = EscolheFirmware(FontesDoPrograma());
  for (const Recusa& recusa : firmware.recusas)
    std::fprintf(stderr, "Aviso: %s\n", recusa.Texto().c_str());
  Impressora impressora;
  impressora.DefineOferta(firmware.Oferta());
  std::string erro;
  if (impressora.AbreEIdentifica(*destino, RelogioReal(), erro) != Alcance::Identificada) {
    ImprimeFalha(op.json, erro);
    return SaidaNaoIdentificada;
  }
  impressora.Fecha();
  const Identificacao& id = impressora.Resultado();

  if (op.json) {
    nlohmann::ordered_json saida{{"schema", VersaoEsquema},
                                 {"model", id.NomeModelo},
                                 {"code", id.ModeloDetectado},
                                 {"version", id.Versao()},
                                 {"date", id.DataCurta()},
                                 {"update_available", id.AtualizacaoDisponivel()},
                                 {"offered_version", id.versaoOferecida},
                                 {"offered_date", id.dataOferecida}};
    // No usable image: no offer, and why.
    if (!id.ImagemUtilizavel()) {
      saida.erase("offered_version");
      saida.erase("offered_date");
      saida["image_error"] = id.semImagem;
    }
    std::printf("%s\n",
                saida.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  } else {
    std::printf("Modelo Detectado: %s\n", id.NomeModelo.c_str());
    // The printer's own bytes, shown safely.
    std::printf("Versão Detectada: %s (%s)\n", Citacao(id.Versao()).c_str(),
                Citacao(id.DataCurta()).c_str());
    if (!id.ImagemUtilizavel())
      std::printf("%s: %s\n", TextoSemImagemUtilizavel.data(), id.semImagem.c_str());
    else if (id.AtualizacaoDisponivel())
      std::printf("%s%s\n", TextoNovaVersao.data(),
                  VersaoOferecida(id.versaoOferecida, id.dataOferecida).c_str());
    else
      std::printf("%s\n", TextoVersaoAtualizada.data());
  }
  return SaidaSucesso;
}

// The ports discovery finds, as the window would list them: name and path.
int Portas() {
  auto mapa = MapaSerialDoSistema();
  TabelaPortas tabela;
  const auto portas = DescobrePortas(*mapa, tabela);
  for (const auto& porta : portas)
    std::printf("%s\t%s\n", Citacao(porta).c_str(), Citacao(mapa->CaminhoPorta(porta)).c_str());
  if (portas.empty()) std::fprintf(stderr, "Nenhuma porta de impressora encontrada.\n");
  return SaidaSucesso;
}

// Every port of the map with its driver's device name, marked when the window offers it: a printer
// on a driver the window does not offer (Windows' own USB serial driver, where the printer's is not
// installed) is found here and used with --serial.
int TodasAsPortas() {
  auto mapa = MapaSerialDoSistema();
  const auto portas = PortasDoMapa(*mapa);
  bool outras = false;
  for (const PortaDoMapa& porta : portas) {
    std::printf("%s\t%s\t%s\n", Citacao(porta.nomePorta).c_str(),
                Citacao(porta.nomeDispositivo).c_str(),
                porta.oferecida ? "oferecida" : "não oferecida");
    outras = outras || !porta.oferecida;
  }
  if (portas.empty())
    std::fprintf(stderr, "Nenhuma porta serial encontrada.\n");
  else if (outras)
    std::fprintf(stderr, "Numa porta não oferecida, use: zq417 identify --serial PORTA\n");
  return SaidaSucesso;
}

struct ArgumentosAtualizar {
  std::string serial;
  bool bancada = false;  // --loop
  std::vector<std::string> tcp;
  std::string arquivoAlvos;
  OpcoesAtualizar opcoes;
};

int ExecutaAtualizar(ArgumentosAtualizar& a) {
  // Ctrl-C, SIGTERM or the console closing never cut a transfer: from here on they come to the
  // run, before any thread is started.
  Parada::DoPrograma().Desvia(true);
  // Every network target read and checked before anything is sent; every bad one told.
  AlvosDaExecucao alvos = ReuneAlvos(a.tcp, a.arquivoAlvos);
  if (!alvos.erros.empty()) {
    ImprimeErrosDeAlvos(alvos.erros, a.opcoes.json);
    return SaidaUso;
  }
  // --serial auto: the one printer port present; with --loop, each one as it is plugged in.
  if (a.bancada && a.serial != PortaAutomatica) {
    std::fprintf(stderr, "--loop precisa de --serial %s\n", PortaAutomatica);
    return SaidaUso;
  }
  if (a.bancada) return AtualizarEmBancada(a.opcoes);
  if (a.serial == PortaAutomatica) {
    std::string erro;
    int saida = SaidaUso;
    const auto destino = PortaUnica(erro, saida);
    if (!destino) {
      std::fprintf(stderr, "%s\n", erro.c_str());
      return saida;
    }
    a.opcoes.destinos.push_back(*destino);
  } else if (!a.serial.empty()) {
    a.opcoes.destinos.push_back(DestinoSerial(a.serial));
  }
  for (Destino& d : alvos.destinos) a.opcoes.destinos.push_back(std::move(d));
  if (a.opcoes.destinos.empty()) {
    std::fprintf(stderr, "nenhuma impressora: use --serial, --tcp ou --targets\n");
    return SaidaUso;
  }
  AumentaLimiteArquivos();
  return Atualizar(a.opcoes);
}

}  // namespace
}  // namespace zq417::cli

int Principal(int argc, char** argv) {
  using namespace zq417::cli;
  using zq417::SaidaSucesso;
  CLI::App app{"Atualizador de firmware das impressoras ZQ417."};
  app.name("zq417");
  FalaPortugues(app);  // before the subcommands, which take its words
  app.set_version_flag("--version", std::string(zq417::VersaoPrograma), "Mostra a versão e sai");
  app.require_subcommand(1);
  app.footer(
      "Códigos de saída:\n"
      "  0  sucesso (identificada; atualizada)\n"
      "  2  impressora não encontrada ou não identificada\n"
      "  3  impressora já atualizada: nada enviado\n"
      "  4  falha depois que a impressora entrou (ou pode ter entrado) em modo de atualização\n"
      "  5  falha ou cancelamento antes disso: impressora intacta\n"
      "  6  atualizada, mas --verify não viu a nova data\n"
      "  64 uso incorreto\n"
      "  65 imagem de firmware ausente ou inválida\n"
      "  74 o histórico não pôde ser lido\n"
      "Com várias impressoras vale o código mais grave (4, 6, 65, 5, 2, 3, 0).\n"
      "Com update --check: 2 se alguma não foi encontrada ou identificada, 65 se falta imagem a "
      "alguma, senão 0.");

  OpcoesIdentificar identificar;
  auto* cmd = app.add_subcommand("identify", "Identifica a impressora: modelo, versão e data.");
  auto* serial = cmd->add_option("--serial", identificar.serial,
                                 "Porta serial: nome (COM5, ttyACM0) ou caminho do dispositivo")
                     ->type_name("PORTA");
  auto* tcp = cmd->add_option("--tcp", identificar.tcp,
                              "Endereço IPv4 e porta TCP (padrão " +
                                  std::to_string(zq417::PortaTcpPadrao) + ")")
                  ->type_name("ENDEREÇO[:PORTA]");
  serial->excludes(tcp);
  cmd->add_flag("--json", identificar.json, "Saída em JSON");
  cmd->callback([&] {
    if (identificar.serial.empty() && identificar.tcp.empty())
      throw CLI::RequiredError("--serial ou --tcp");
  });

  auto* portas =
      app.add_subcommand("ports", "Lista as portas seriais em que pode haver uma ZQ417.");
  bool todasAsPortas = false, acompanhaPortas = false, portasJson = false;
  auto* portasTodas =
      portas->add_flag("--all", todasAsPortas,
                       "Lista todas as portas do mapa serial, com o dispositivo do driver, e marca "
                       "as oferecidas");
  auto* portasWatch = portas->add_flag("--watch", acompanhaPortas,
                                       "Mostra cada porta que aparece (+) e some (-), até Ctrl-C");
  portasWatch->excludes(portasTodas);
  portas->add_flag("--json", portasJson, "Com --watch: um objeto JSON por linha")
      ->needs(portasWatch);

  bool firmwareJson = false;
  auto* firmware = app.add_subcommand(
      "firmware",
      "Lista as imagens de firmware de cada modelo: de onde vêm (kit assinado, embutida ou "
      "pasta), versão, tamanho, soma e SHA-256; e os kits e imagens recusados, com o motivo.");
  firmware->add_flag("--json", firmwareJson, "Um objeto JSON por modelo");

  ArgumentosAtualizar atualizar;
  auto* upd = app.add_subcommand(
      "update", "Identifica e atualiza uma ou várias impressoras (várias em paralelo).");
  auto* updSerial =
      upd->add_option("--serial", atualizar.serial,
                      "Porta serial: nome (COM5, ttyACM0), caminho do dispositivo, ou auto: a "
                      "única porta de impressora presente")
          ->type_name("PORTA");
  auto* updTcp = upd->add_option("--tcp", atualizar.tcp, "Endereço IPv4 e porta TCP (repetível)")
                     ->type_name("ENDEREÇO[:PORTA]");
  auto* updAlvos = upd->add_option("--targets", atualizar.arquivoAlvos,
                                   "Arquivo com um ENDEREÇO[:PORTA] por linha (# comenta)")
                       ->type_name("ARQUIVO");
  updSerial->excludes(updTcp)->excludes(updAlvos);
  auto* updSim = upd->add_flag("--yes", atualizar.opcoes.sim, "Não pede confirmação");
  upd->add_option("--jobs", atualizar.opcoes.jobs,
                  "Impressoras atendidas ao mesmo tempo (padrão: todas, até onde os descritores "
                  "de arquivo do sistema permitirem)")
      ->type_name("N")
      ->check(PeloMenos(1));
  upd->add_flag("--verify", atualizar.opcoes.verificar,
                "Depois do sucesso, espera a impressora voltar e confere a nova data");
  upd->add_flag("--json", atualizar.opcoes.json, "Um objeto JSON por impressora");
  upd->add_flag("--allow-older", atualizar.opcoes.permiteAntiga,
                "Envia a imagem de um kit mesmo quando ela é mais antiga que a embutida no "
                "programa (nunca a uma impressora com firmware mais novo que ela)");
  auto* updLoop = upd->add_flag("--loop", atualizar.bancada,
                                "Com --serial auto: uma impressora depois da outra, cada uma ao "
                                "ser ligada, conferida após reiniciar, até Ctrl-C");
  updLoop->needs(updSim);  // nobody to answer between one printer and the next
  upd->add_flag("--check", atualizar.opcoes.planejar,
                "Só identifica e diz o que faria a cada impressora; nada mais é enviado")
      ->excludes(updLoop);
  auto* updEventos =
      upd->add_flag("--progress-json", atualizar.opcoes.progressoJson,
                    "Eventos de progresso em JSON, um por linha na saída padrão (started, entry, "
                    "block, finished), sem as barras; o resultado em JSON no fim");
  upd->add_option("--progress-step", atualizar.opcoes.passoProgresso,
                  "Com --progress-json: um evento block a cada N por cento (padrão 10)")
      ->type_name("N")
      ->check(CLI::Range(1, 100).description("de 1 a 100"))
      ->needs(updEventos);

  OpcoesHistorico historico;
  auto* hist = app.add_subcommand(
      "history", "Mostra as atualizações registradas neste computador, a mais recente por último.");
  hist->add_flag("--json", historico.json, "Um objeto JSON por atualização");
  hist->add_option("--since", historico.desde, "Só a partir desta data, em UTC")
      ->type_name("AAAA-MM-DD[THH:MM]");
  hist->add_option("--printer", historico.alvo,
                   "Só esta impressora: a porta ou ENDEREÇO[:PORTA], como dado a update")
      ->type_name("IMPRESSORA");

  AgrupaComandos(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int codigo = app.exit(e);
    return codigo == 0 ? SaidaSucesso : SaidaUso;
  }
  if (portas->parsed()) {
    if (acompanhaPortas) return AcompanhaPortas(portasJson);
    return todasAsPortas ? TodasAsPortas() : Portas();
  }
  if (firmware->parsed()) return Firmware(firmwareJson);
  if (cmd->parsed()) return Identificar(identificar);
  if (upd->parsed()) return ExecutaAtualizar(atualizar);
  if (hist->parsed()) return ListaHistorico(historico);
  return SaidaUso;
}
