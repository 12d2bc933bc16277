// The transports that carry bytes between a peer and one emulated printer. Each does its own
// waiting on the process's one event loop, so a wake-up costs only the printers it concerns.
#pragma once

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ImpressoraEmulada.h"

namespace zq417::sim {

// What a transport asks of the process that hosts it.
class Anfitriao {
 public:
  virtual ~Anfitriao() = default;
  // Milliseconds since the emulator started, the printers' time; and the loop's instant of one.
  virtual double Agora() const = 0;
  virtual std::chrono::steady_clock::time_point Instante(double ms) const = 0;
  virtual void PedeRegistro(double agora) = 0;
  virtual void GravaImagem(int impressora, std::span<const std::uint8_t> imagem) = 0;
  // This printer has answered its first end packet, and the answer has left.
  virtual void FimAtendido() = 0;
  // The emulator as a whole is done: the USB cable was pulled.
  virtual void Encerra() = 0;
};

class Canal {
 public:
  Canal(asio::io_context& contexto, std::unique_ptr<ImpressoraEmulada> impressora,
        Anfitriao& anfitriao)
      : impressora_(std::move(impressora)), anfitriao_(anfitriao), relogio_(contexto) {}
  virtual ~Canal() = default;
  Canal(const Canal&) = delete;
  Canal& operator=(const Canal&) = delete;

  // Starts waiting for a peer and its bytes; from here on the loop drives the channel.
  virtual void Inicia() = 0;

 protected:
  // Runs what is due by `agora`, then waits for what comes next. Called after every event.
  void Avanca(double agora);
  // The earliest time at which Avanca has something to do.
  virtual std::optional<double> ProximoPrazo() const;

  virtual void Envia(std::span<const std::uint8_t> bytes) = 0;
  virtual void Derruba(double agora) = 0;
  // Hangs up once what was handed to Envia has left.
  virtual void Desliga(double agora) = 0;
  virtual void Reinicia(double agora) = 0;
  // True once everything handed to Envia has left this process.
  virtual bool Escoado(double agora) = 0;

  std::unique_ptr<ImpressoraEmulada> impressora_;
  Anfitriao& anfitriao_;
  bool fimPendente_ = false;

 private:
  void ArmaRelogio();

  bool fimAtendido_ = false;
  std::vector<Ato> atos_;
  asio::steady_timer relogio_;
  std::optional<double> prazoArmado_;
  // A wait whose time has come cannot be called off any more: its handler runs anyway, and is
  // known by an older number.
  unsigned long esperaRelogio_ = 0;
};

// Bytes waiting for the peer to take them: one batch out at a time, later ones gathered behind it.
class Saida {
 public:
  // What does not fit under `limite`, counting the batch out, is lost, as on a wire with nobody
  // listening.
  void Acrescenta(std::span<const std::uint8_t> bytes, std::size_t limite);
  // The next batch to write, now out; empty while one is out or when nothing waits.
  std::span<const std::uint8_t> ProximoLote();
  // The batch out has been written whole.
  void LoteEscrito() { fora_.clear(); }
  bool Vazia() const { return fora_.empty() && espera_.empty(); }

 private:
  std::vector<std::uint8_t> fora_;
  std::vector<std::uint8_t> espera_;
};

// Listens on 127.0.0.1:porta (0: the kernel picks) and serves one connection at a time.
std::unique_ptr<Canal> CriaCanalTcp(asio::io_context& contexto, int porta,
                                    std::unique_ptr<ImpressoraEmulada> impressora,
                                    Anfitriao& anfitriao, int* portaEscolhida, std::string* erro);
// A pseudo-terminal whose slave is reached through the symlink `caminho`. Linux only: Windows has
// no pseudo-terminals, and there this always fails, saying so.
std::unique_ptr<Canal> CriaCanalPty(asio::io_context& contexto, const std::string& caminho,
                                    std::unique_ptr<ImpressoraEmulada> impressora,
                                    Anfitriao& anfitriao, std::string* escravo, std::string* erro);

}  // namespace zq417::sim
