#include "Emulador.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace zq417::sim {

Emulador::Emulador(OpcoesEmulador opcoes, Registro& registro)
    : opcoes_(std::move(opcoes)), registro_(registro), inicio_(std::chrono::steady_clock::now()) {}

Emulador::~Emulador() = default;

double Emulador::Agora() const {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio_)
      .count();
}

int Emulador::Roda() {
  std::vector<Sondado> fds;
  int codigo = 0;
  while (!encerrar_) {
    fds.clear();
    fds.push_back(parada_.Vigia());
    std::optional<double> prazo;
    inicios_.clear();
    for (const auto& canal : canais_) {
      inicios_.push_back(fds.size());
      canal->Observa(fds);
      const auto p = canal->ProximoPrazo();
      if (p && (!prazo || *p < *prazo)) prazo = p;
    }
    if (registroPendente_) {
      const double p = ultimaGravacao_ + opcoes_.intervaloRegistro;
      if (!prazo || p < *prazo) prazo = p;
    }
    int espera = -1;
    if (prazo) espera = static_cast<int>(std::clamp(std::ceil(*prazo - Agora()), 0.0, 60000.0));

    if (std::string erro; !Sonda(fds, espera, &erro)) {
      std::cerr << "zq417-sim: " << erro << '\n';
      codigo = 1;
      break;
    }
    const double agora = Agora();
    if (fds[0].revents & POLLIN) break;  // a stop request: a clean stop
    inicios_.push_back(fds.size());
    for (std::size_t i = 0; i < canais_.size() && !encerrar_; ++i) {
      const std::span<const Sondado> seus(fds.data() + inicios_[i], inicios_[i + 1] - inicios_[i]);
      if (std::any_of(seus.begin(), seus.end(), [](const Sondado& p) { return p.revents != 0; }))
        canais_[i]->Trata(seus, agora);
    }
    for (std::size_t i = 0; i < canais_.size() && !encerrar_; ++i) canais_[i]->Avanca(agora);
    if (registroPendente_ && agora >= ultimaGravacao_ + opcoes_.intervaloRegistro) {
      registroPendente_ = false;
      ultimaGravacao_ = agora;
      GravaRegistro();
    }
    if (opcoes_.sairAposFim &&
        std::all_of(canais_.begin(), canais_.end(), [](const auto& c) { return c->FimAtendido(); }))
      break;
  }
  // Descriptors closed and the pty link removed before the log says we are done.
  canais_.clear();
  if (!GravaRegistro()) codigo = 1;
  return codigo;
}

void Emulador::PedeRegistro(double agora) {
  if (agora >= ultimaGravacao_ + opcoes_.intervaloRegistro) {
    registroPendente_ = false;
    ultimaGravacao_ = agora;
    GravaRegistro();
  } else {
    registroPendente_ = true;
  }
}

bool Emulador::GravaRegistro() {
  if (opcoes_.registro.empty()) return true;
  std::string erro;
  if (registro_.Grava(opcoes_.registro, &erro)) return true;
  std::cerr << "zq417-sim: log: " << erro << '\n';
  return false;
}

void Emulador::GravaImagem(int impressora, std::span<const std::uint8_t> imagem) {
  if (opcoes_.imagem.empty()) return;
  const std::string caminho =
      opcoes_.sufixoImagem ? opcoes_.imagem + "." + std::to_string(impressora) : opcoes_.imagem;
  std::string erro;
  if (!GravaArquivo(caminho, imagem, &erro)) std::cerr << "zq417-sim: image: " << erro << '\n';
}

}  // namespace zq417::sim
