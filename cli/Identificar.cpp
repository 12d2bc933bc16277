// zq417 identify: the printer's model and the version and date of its firmware, and whether the
// image this program would send it is newer.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "Alvo.h"
#include "Comando.h"
#include "Uso.h"
#include "common/Citacao.h"
#include "common/Relogio.h"
#include "printer/Impressora.h"
#include "update/Desfechos.h"
#include "update/Historico.h"
#include "update/Imagens.h"
#include "update/Textos.h"

namespace zq417::cli {

namespace {

// With --json the failure goes to standard output as an object with the schema and the message, so
// a program reading that stream gets JSON in this case too. In both modes the message also goes to
// Erro.
void ImprimeFalha(bool json, const std::string& mensagem) {
  if (json) {
    // An indent of -1 keeps the object on one line. The replace handler matters because dump
    // throws by default on bytes that are not valid UTF-8; here they become U+FFFD.
    std::printf("%s\n", nlohmann::ordered_json{{"schema", VersaoEsquema}, {"error", mensagem}}
                            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                            .c_str());
  }
  Erro(mensagem);
}

class SubcomandoIdentify final : public Comando {
 public:
  void Registra(CLI::App& programa) override {
    sub_ = programa.add_subcommand("identify", "Identifica a impressora: modelo, versão e data.");
    auto* serial = sub_->add_option("--serial", serial_,
                                    "Porta serial: nome (COM5, ttyACM0) ou caminho do dispositivo")
                       ->type_name("PORTA");
    auto* tcp = sub_->add_option(
                        "--tcp", tcp_,
                        "Endereço IPv4 e porta TCP (padrão " + std::to_string(PortaTcpPadrao) + ")")
                    ->type_name("ENDEREÇO[:PORTA]");
    // CLI11 refuses a command line that gives both options, so Executa never has to choose between
    // two targets.
    serial->excludes(tcp);
    sub_->add_flag("--json", json_, "Saída em JSON");
    // Runs once the subcommand has been parsed. Neither option can be marked required, since
    // either will do, so their absence is raised here as a parse error. An option given with empty
    // text counts as absent.
    sub_->callback([this] {
      if (serial_.empty() && tcp_.empty()) throw CLI::RequiredError("--serial ou --tcp");
    });
  }
  bool Escolhido() const override { return sub_->parsed(); }
  int Executa() override;

 private:
  // Set by Registra, which must run before Escolhido. The options write straight into the members
  // below, so this object has to stay alive and in place until parsing ends.
  CLI::App* sub_ = nullptr;
  std::string serial_, tcp_;
  bool json_ = false;
};

int SubcomandoIdentify::Executa() {
  // The parse callback leaves at least one text non-empty, so an empty serial_ means that --tcp
  // was given.
  const std::optional<Destino> destino =
      serial_.empty() ? DestinoTcpDigitado(tcp_) : DestinoSerial(serial_);
  if (!destino) return SaidaUso;
  // The printer's date is compared with that of the image an update would send.
  const FirmwareDisponivel firmware = EscolheFirmware(FontesDoPrograma());
  // A refused image is only a warning on standard error: identification goes on, and standard
  // output keeps nothing but the result.
  for (const Recusa& recusa : firmware.recusas)
    std::fprintf(stderr, "Aviso: %s\n", recusa.Texto().c_str());
  Impressora impressora;
  impressora.DefineOferta(firmware.Oferta());
  std::string erro;
  if (impressora.AbreEIdentifica(*destino, RelogioReal(), erro) != Alcance::Identificada) {
    ImprimeFalha(json_, erro);
    return SaidaNaoIdentificada;
  }
  impressora.Fecha();
  const Identificacao& id = impressora.Resultado();
  // The printer's own bytes, as every output shows them.
  const std::string versao = TextoDaImpressora(id.Versao());
  const std::string data = TextoDaImpressora(id.DataCurta());
  if (json_) {
    // ordered_json prints the keys in the order written here, where plain json would sort them by
    // name.
    const nlohmann::ordered_json saida{{"schema", VersaoEsquema},
                                       {"model", id.NomeModelo},
                                       {"code", id.ModeloDetectado},
                                       {"version", versao},
                                       {"date", data},
                                       {"update_available", id.AtualizacaoDisponivel()},
                                       {"offered_version", id.versaoOferecida},
                                       {"offered_date", id.dataOferecida}};
    std::printf("%s\n",
                saida.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  } else {
    std::printf("Modelo Detectado: %s\n", id.NomeModelo.c_str());
    std::printf("Versão Detectada: %s (%s)\n", versao.c_str(), data.c_str());
    if (id.AtualizacaoDisponivel())
      std::printf("%s%s\n", TextoNovaVersao.data(),
                  VersaoOferecida(id.versaoOferecida, id.dataOferecida).c_str());
    else
      std::printf("%s\n", TextoVersaoAtualizada.data());
  }
  return SaidaSucesso;
}

}  // namespace

std::unique_ptr<Comando> ComandoIdentificar() {
  return std::make_unique<SubcomandoIdentify>();
}

}  // namespace zq417::cli
