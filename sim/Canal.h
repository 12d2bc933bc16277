// The transports that carry bytes between a peer and one emulated printer, and the event loop that
// drives them all from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ImpressoraEmulada.h"
#include "Plataforma.h"

namespace zq417::sim {

// What a transport asks of the process that hosts it.
class Anfitriao {
 public:
  virtual ~Anfitriao() = default;
  virtual void PedeRegistro(double agora) = 0;
  virtual void GravaImagem(int impressora, std::span<const std::uint8_t> imagem) = 0;
  // The emulator as a whole is done: the USB cable was pulled.
  virtual void Encerra() = 0;
};

class Canal {
 public:
  Canal(std::unique_ptr<ImpressoraEmulada> impressora, Anfitriao& anfitriao)
      : impressora_(std::move(impressora)), anfitriao_(anfitriao) {}
  virtual ~Canal() = default;
  Canal(const Canal&) = delete;
  Canal& operator=(const Canal&) = delete;

  // Appends the descriptors to watch now; Trata gets them back with their results, in order.
  virtual void Observa(std::vector<Sondado>& fds) const = 0;
  virtual void Trata(std::span<const Sondado> fds, double agora) = 0;
  virtual std::optional<double> ProximoPrazo() const;
  // Runs what is due by `agora`.
  void Avanca(double agora);

  // The end packet has been answered and the answer has left.
  bool FimAtendido() const { return fimAtendido_; }

 protected:
  virtual void Envia(std::span<const std::uint8_t> bytes) = 0;
  virtual void Derruba(double agora) = 0;
  virtual void Reinicia(double agora) = 0;
  // True once everything handed to Envia has left this process.
  virtual bool Escoado(double agora) = 0;

  std::unique_ptr<ImpressoraEmulada> impressora_;
  Anfitriao& anfitriao_;
  bool fimPendente_ = false;

 private:
  bool fimAtendido_ = false;
  std::vector<Acao> acoes_;
};

// Bytes waiting for the descriptor to take them.
class Saida {
 public:
  void Acrescenta(std::span<const std::uint8_t> bytes, std::size_t limite);
  // Writes what `escreve` takes (bytes written, NadaAgora or Falhou); false when it failed.
  bool Escreve(const std::function<long(const std::uint8_t*, std::size_t)>& escreve);
  bool Vazia() const { return inicio_ == bytes_.size(); }
  void Limpa() {
    bytes_.clear();
    inicio_ = 0;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t inicio_ = 0;
};

// Listens on 127.0.0.1:porta (0: the kernel picks) and serves one connection at a time.
std::unique_ptr<Canal> CriaCanalTcp(int porta, std::unique_ptr<ImpressoraEmulada> impressora,
                                    Anfitriao& anfitriao, int* portaEscolhida, std::string* erro);
// A pseudo-terminal whose slave is reached through the symlink `caminho`. Linux only: Windows has
// no pseudo-terminals, and there this always fails, saying so.
std::unique_ptr<Canal> CriaCanalPty(const std::string& caminho,
                                    std::unique_ptr<ImpressoraEmulada> impressora,
                                    Anfitriao& anfitriao, std::string* escravo, std::string* erro);

}  // namespace zq417::sim
