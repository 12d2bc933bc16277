// zq417 ports: the serial ports a ZQ417 may be on, as the window would list them; with --all every
// port of the system's map, with its driver's device name; with --watch each one that comes and
// goes.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "Bancada.h"
#include "Comando.h"
#include "common/Citacao.h"
#include "link/Descoberta.h"
#include "update/Desfechos.h"

namespace zq417::cli {

namespace {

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

class SubcomandoPorts final : public Comando {
 public:
  void Registra(CLI::App& programa) override {
    sub_ = programa.add_subcommand("ports", "Lista as portas seriais em que pode haver uma ZQ417.");
    auto* todas = sub_->add_flag("--all", todas_,
                                 "Lista todas as portas do mapa serial, com o dispositivo do "
                                 "driver, e marca as oferecidas");
    auto* acompanha = sub_->add_flag("--watch", acompanha_,
                                     "Mostra cada porta que aparece (+) e some (-), até Ctrl-C");
    acompanha->excludes(todas);
    sub_->add_flag("--json", json_, "Com --watch: um objeto JSON por linha")->needs(acompanha);
  }
  bool Escolhido() const override { return sub_->parsed(); }
  int Executa() override {
    if (acompanha_) return AcompanhaPortas(json_);
    return todas_ ? TodasAsPortas() : Portas();
  }

 private:
  CLI::App* sub_ = nullptr;
  bool todas_ = false, acompanha_ = false, json_ = false;
};

}  // namespace

std::unique_ptr<Comando> ComandoPortas() {
  return std::make_unique<SubcomandoPorts>();
}

}  // namespace zq417::cli
