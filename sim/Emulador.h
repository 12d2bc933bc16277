// The process that hosts the emulated printers: one poll() loop over their transports, their
// timers, the signals that stop it, and the files it leaves behind.
#pragma once

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Canal.h"
#include "Plataforma.h"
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

  void Adiciona(std::unique_ptr<Canal> canal) { canais_.push_back(std::move(canal)); }
  // Runs until a signal, a pulled cable or, if asked, every end answered. Returns the exit code.
  int Roda();

  // Milliseconds since the emulator started.
  double Agora() const;

  void PedeRegistro(double agora) override;
  void GravaImagem(int impressora, std::span<const std::uint8_t> imagem) override;
  void Encerra() override { encerrar_ = true; }

 private:
  bool GravaRegistro();

  OpcoesEmulador opcoes_;
  Registro& registro_;
  std::vector<std::unique_ptr<Canal>> canais_;
  std::vector<std::size_t> inicios_;  // where each channel's descriptors start in the poll set
  const std::chrono::steady_clock::time_point inicio_;
  AvisoParada parada_;
  bool encerrar_ = false;
  bool registroPendente_ = false;
  double ultimaGravacao_ = -1e9;
};

}  // namespace zq417::sim
