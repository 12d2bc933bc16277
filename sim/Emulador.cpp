#include "Emulador.h"

#include <asio/executor_work_guard.hpp>
#include <exception>
#include <iostream>

#include "Plataforma.h"

namespace zq417::sim {

Emulador::Emulador(OpcoesEmulador opcoes, Registro& registro)
    : opcoes_(std::move(opcoes)),
      registro_(registro),
      inicio_(std::chrono::steady_clock::now()),
      relogioRegistro_(contexto_) {}

Emulador::~Emulador() = default;

double Emulador::Agora() const {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio_)
      .count();
}

std::chrono::steady_clock::time_point Emulador::Instante(double ms) const {
  // Rounded up: a timer that fires before its time only has to be armed again.
  return inicio_ + std::chrono::ceil<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double, std::milli>(ms));
}

int Emulador::Roda() {
  int codigo = 0;
  {
    // A stop request ends the loop cleanly; the log is written below.
    const AvisoParada parada(contexto_, [this] { contexto_.stop(); });
    const auto trabalho = asio::make_work_guard(contexto_);
    for (const auto& canal : canais_) canal->Inicia();
    try {
      contexto_.run();
    } catch (const std::exception& e) {
      std::cerr << "zq417-sim: " << e.what() << '\n';
      codigo = 1;
    }
  }
  // Descriptors closed and the pty link removed before the log says we are done.
  canais_.clear();
  if (!GravaRegistro()) codigo = 1;
  return codigo;
}

void Emulador::FimAtendido() {
  if (++finsAtendidos_ == canais_.size() && opcoes_.sairAposFim) contexto_.stop();
}

void Emulador::PedeRegistro(double agora) {
  if (agora >= ultimaGravacao_ + opcoes_.intervaloRegistro) {
    registroPendente_ = false;
    relogioRegistro_.cancel();
    ultimaGravacao_ = agora;
    GravaRegistro();
    return;
  }
  // Due within the interval after the previous one: put off to its end.
  if (registroPendente_) return;
  registroPendente_ = true;
  relogioRegistro_.expires_at(Instante(ultimaGravacao_ + opcoes_.intervaloRegistro));
  relogioRegistro_.async_wait([this](const std::error_code& erro) {
    if (erro) return;
    registroPendente_ = false;
    ultimaGravacao_ = Agora();
    GravaRegistro();
  });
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
