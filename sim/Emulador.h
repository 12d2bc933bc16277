// The process that hosts the emulated printers: one event loop on one thread over their
// transports and timers, the signals that stop it, and the files it leaves behind.
#pragma once

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Canal.h"
#include "Registro.h"

namespace zq417::sim {

struct OpcoesEmulador {
  std::string registro;          // the JSON log; empty: none
  std::string imagem;            // where a good update's image goes; empty: nowhere
  bool sufixoImagem = false;     // several printers: FILE.<printer>
  bool sairAposFim = false;      // leave once every printer has answered an end packet
  double intervaloRegistro = 0;  // at most one log write per this many ms, the last one deferred
};

class Emulador final : public Anfitriao {
 public:
  Emulador(OpcoesEmulador opcoes, Registro& registro);
  ~Emulador() override;

  // The loop the channels wait on.
  asio::io_context& Contexto() { return contexto_; }
  void Adiciona(std::unique_ptr<Canal> canal) { canais_.push_back(std::move(canal)); }
  // Runs until a signal, a pulled cable or, if asked, every end answered. Returns the exit code.
  int Roda();

  double Agora() const override;
  std::chrono::steady_clock::time_point Instante(double ms) const override;
  void PedeRegistro(double agora) override;
  void GravaImagem(int impressora, std::span<const std::uint8_t> imagem) override;
  void FimAtendido() override;
  void Encerra() override { contexto_.stop(); }

 private:
  bool GravaRegistro();

  // First, so it outlives the channels' sockets and timers.
  asio::io_context contexto_;
  OpcoesEmulador opcoes_;
  Registro& registro_;
  std::vector<std::unique_ptr<Canal>> canais_;
  const std::chrono::steady_clock::time_point inicio_;
  asio::steady_timer relogioRegistro_;
  bool registroPendente_ = false;
  double ultimaGravacao_ = -1e9;
  std::size_t finsAtendidos_ = 0;
};

}  // namespace zq417::sim
