#include "Parada.h"

#include "Tela.h"
#include "link/PrinterLink.h"

#include <algorithm>
#include <cstdio>

namespace zq417::cli {

namespace {

// The printers a line names: the first few of a big fleet, and how many more.
constexpr std::size_t NomesPorLinha = 10;

std::string Nomes(const std::vector<std::string>& alvos) {
  std::string texto;
  for (std::size_t i = 0; i < alvos.size() && i < NomesPorLinha; ++i)
    texto += (i ? ", " : "") + alvos[i];
  if (alvos.size() > NomesPorLinha)
    texto += " e mais " + std::to_string(alvos.size() - NomesPorLinha);
  return texto;
}

std::string Todos(const std::vector<std::string>& alvos) {
  std::string texto;
  for (std::size_t i = 0; i < alvos.size(); ++i) texto += (i ? ", " : "") + alvos[i];
  return texto;
}

// Why the program goes on: how many printers, which, and what stopping now would do to them.
std::string LinhaDeEspera(const std::vector<std::string>& emModo) {
  const bool uma = emModo.size() == 1;
  return "Aguardando " + std::to_string(emModo.size()) +
         (uma ? " impressora em modo de atualização terminar a transferência; interrompê-la agora "
                "a deixaria sem firmware: "
              : " impressoras em modo de atualização terminarem a transferência; interrompê-las "
                "agora as deixaria sem firmware: ") +
         Nomes(emModo);
}

}  // namespace

Parada& Parada::DoPrograma() {
  static Parada& parada = *new Parada;
  return parada;
}

Parada::Parada() : trava_(TravaEnergiaDoSistema()) {}

void Parada::Desvia(bool avisa) {
  static std::once_flag desviada;
  std::call_once(desviada, [this, avisa] {
    avisa_ = avisa;
    DesviaInterrupcao([this](PedidoDeParada p) { Pede(p); });
  });
}

Parada::Registro::~Registro() {
  if (!parada_) return;
  std::lock_guard trava(parada_->mutexPedido_);  // waits for a call-off that runs
  parada_->chamadas_.erase(it_);
}

Parada::Registro Parada::AoPedir(std::function<void()> chamaFora) {
  std::lock_guard trava(mutexPedido_);
  const auto it = chamadas_.insert(chamadas_.end(), std::move(chamaFora));
  if (Pedida()) (*it)();
  return Registro(this, it);
}

void Parada::Entrou(const std::string& alvo) {
  std::lock_guard trava(mutexModo_);
  if (emModo_.empty()) {
    // The system's reason (a bus, a service, in its own language) is the trace's business: the
    // technician needs to know what to do.
    std::string motivo;
    if (!trava_->Toma(&motivo) && !avisouTrava_) {
      avisouTrava_ = true;
      if (RastreioLigado()) RastreiaFio("", ("trava de energia: " + motivo).c_str());
      Escreve(
          "Aviso: nada impede este computador de suspender ou desligar durante a atualização: "
          "mantenha-o ligado e acordado até o fim.");
    }
  }
  emModo_.push_back(alvo);
}

void Parada::Saiu(const std::string& alvo) {
  std::lock_guard trava(mutexModo_);
  const auto it = std::find(emModo_.begin(), emModo_.end(), alvo);
  if (it == emModo_.end()) return;
  emModo_.erase(it);
  if (emModo_.empty()) trava_->Solta();
}

void Parada::DefineSaida(std::function<void(const std::string&)> escreve) {
  std::lock_guard trava(mutexModo_);
  escreve_ = std::move(escreve);
}

void Parada::Escreve(const std::string& linha) {
  if (escreve_) {
    escreve_(linha);
  } else {
    std::fputs(Quebrado(linha, LarguraDe(stderr) - 1, "", "  ").c_str(), stderr);
    std::fflush(stderr);
  }
}

void Parada::Pede(PedidoDeParada pedido) {
  const bool primeiro = pedidos_.fetch_add(1) == 0;
  if (primeiro) {
    // Every printer not yet past its entry is called off before anything is said: the count
    // below is then the printers that go on.
    std::lock_guard trava(mutexPedido_);
    for (const auto& chamaFora : chamadas_) chamaFora();
  }
  if (!avisa_) return;
  std::lock_guard trava(mutexModo_);
  if (emModo_.empty()) {
    Escreve(
        "Interrompido: nenhuma impressora está em modo de atualização; nada mais é enviado "
        "às impressoras.");
    return;
  }
  if (primeiro)
    Escreve(
        "Interrompido: só terminam as impressoras que já estão em modo de atualização; as "
        "outras não recebem mais nada.");
  Escreve(LinhaDeEspera(emModo_));
  if (pedido == PedidoDeParada::FimDoConsole)
    Escreve(
        "O Windows encerra este programa em instantes: se o resumo não aparecer, estas "
        "impressoras ficaram em modo de atualização e precisam ser atualizadas de novo: " +
        Todos(emModo_));
}

}  // namespace zq417::cli
