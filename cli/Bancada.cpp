#include "Bancada.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>

#include "Parada.h"
#include "Uso.h"
#include "common/Citacao.h"
#include "common/Relogio.h"
#include "common/Sistema.h"
#include "link/Descoberta.h"
#include "update/Desfechos.h"
#include "update/Historico.h"

namespace zq417::cli {

namespace {

// What the waits of this file share: one lock, one condition, and whether Ctrl-C was pressed. Never
// destroyed: Ctrl-C may come at any moment until the process ends.
struct Espera {
  std::mutex mutex;
  std::condition_variable mudou;
  bool interrompida = false;
};

Espera& EsperaComum() {
  static Espera& espera = *new Espera;
  static std::once_flag desviada;
  std::call_once(desviada, [] {
    Parada& parada = Parada::DoPrograma();
    parada.Desvia(false);  // an update has done so already, with its lines
    // For the rest of the program: the waits of this file end at the first request.
    static const Parada::Registro registro = parada.AoPedir([] {
      std::lock_guard trava(espera.mutex);
      espera.interrompida = true;
      espera.mudou.notify_all();
    });
  });
  return espera;
}

// The printer ports of the map now, in its order: discovery as the window runs it.
std::vector<std::string> PortasAgora(MapaSerial& mapa) {
  TabelaPortas tabela;
  return DescobrePortas(mapa, tabela);
}

bool Contem(const std::vector<std::string>& portas, const std::string& porta) {
  return std::find(portas.begin(), portas.end(), porta) != portas.end();
}

std::string TextoDoMotivo(const std::string& motivo) {
  return motivo.empty() ? std::string() : ": " + motivo;
}

}  // namespace

int AcompanhaPortas(bool json) {
  Espera& espera = EsperaComum();
  const auto mapa = MapaSerialDoSistema();
  std::vector<std::string> vistas;
  // With the lock held: what changed since the last look, one line each.
  const auto relista = [&] {
    const std::vector<std::string> agora = PortasAgora(*mapa);
    const auto linha = [&](const char* evento, char sinal, const std::string& porta) {
      const std::string caminho = mapa->CaminhoPorta(porta);
      if (json)
        std::printf(
            "%s\n",
            nlohmann::ordered_json{
                {"schema", VersaoEsquema}, {"event", evento}, {"port", porta}, {"path", caminho}}
                .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                .c_str());
      else
        std::printf("%c %s\t%s\n", sinal, Citacao(porta).c_str(), Citacao(caminho).c_str());
    };
    for (const std::string& p : vistas)
      if (!Contem(agora, p)) linha("removed", '-', p);
    for (const std::string& p : agora)
      if (!Contem(vistas, p)) linha("added", '+', p);
    vistas = agora;
    std::fflush(stdout);
  };
  std::string motivo;
  auto vigia = VigiaPortasDoSistema(
      [&] {
        std::lock_guard trava(espera.mutex);
        relista();
      },
      RelogioReal(), &motivo);
  if (!vigia) {
    Erro("não foi possível acompanhar as portas" + TextoDoMotivo(motivo));
    return SaidaNaoIdentificada;
  }
  std::unique_lock trava(espera.mutex);
  relista();
  std::fprintf(stderr, "Acompanhando as portas de impressora; Ctrl-C encerra.\n");
  espera.mudou.wait(trava, [&] { return espera.interrompida; });
  trava.unlock();
  vigia.reset();  // no line after this
  return SaidaSucesso;
}

std::optional<Destino> PortaUnica(std::string& erro, int& saida) {
  const auto mapa = MapaSerialDoSistema();
  const std::vector<std::string> portas = PortasAgora(*mapa);
  if (portas.size() == 1) return Destino::PortaSerial(portas[0], mapa->CaminhoPorta(portas[0]));
  if (portas.empty()) {
    erro = "Nenhuma porta de impressora encontrada.";
    saida = SaidaNaoIdentificada;
    return std::nullopt;
  }
  erro = "Há " + std::to_string(portas.size()) + " portas de impressora (";
  for (std::size_t i = 0; i < portas.size(); ++i) erro += (i ? ", " : "") + Citacao(portas[i]);
  erro += "): escolha uma com --serial PORTA.";
  saida = SaidaUso;
  return std::nullopt;
}

Bancada::Bancada() : mapa_(MapaSerialDoSistema()) {}

Bancada::~Bancada() {
  vigia_.reset();  // joined before the state it updates goes
}

bool Bancada::Inicia(std::string* motivo) {
  Espera& espera = EsperaComum();
  // Watching first: a port that comes while the map is read is not missed.
  vigia_ = VigiaPortasDoSistema(
      [this, &espera] {
        std::lock_guard trava(espera.mutex);
        Rele();
      },
      RelogioReal(), motivo);
  if (!vigia_) return false;
  std::lock_guard trava(espera.mutex);
  Rele();
  return true;
}

// On the watcher's thread (and once at the start): the ports gone are forgotten, the ones that
// came get the number of their appearance.
void Bancada::Rele() {
  std::vector<std::string> agora = PortasAgora(*mapa_);
  for (const std::string& p : presentes_)
    if (!Contem(agora, p)) {
      chegada_.erase(p);
      atendidas_.erase(p);
    }
  for (const std::string& p : agora)
    if (!Contem(presentes_, p)) chegada_[p] = ++chegadas_;
  presentes_ = std::move(agora);
  EsperaComum().mudou.notify_all();
}

std::optional<std::string> Bancada::Proxima() {
  Espera& espera = EsperaComum();
  std::unique_lock trava(espera.mutex);
  for (;;) {
    if (espera.interrompida) return std::nullopt;
    for (const std::string& p : presentes_) {
      const auto atendida = atendidas_.find(p);
      if (atendida == atendidas_.end() || atendida->second != chegada_[p]) return p;
    }
    espera.mudou.wait(trava);
  }
}

Destino Bancada::DestinoDe(const std::string& porta) const {
  std::lock_guard trava(EsperaComum().mutex);  // the map is the watcher's too
  return Destino::PortaSerial(porta, mapa_->CaminhoPorta(porta));
}

void Bancada::Atendida(const std::string& porta) {
  std::lock_guard trava(EsperaComum().mutex);
  // A port that went away meanwhile and is not back is new when it comes.
  if (const auto it = chegada_.find(porta); it != chegada_.end()) atendidas_[porta] = it->second;
}

}  // namespace zq417::cli
