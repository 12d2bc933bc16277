// Emulated printers (zq417-sim) of the test's own: one on a pseudo-terminal whose link lands in a
// given folder, or one or many on loopback TCP ports. What they received can be read back: the
// packets, once they have ended, and the image of each good update.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Processo.h"

namespace zq417::teste {

// A loopback port that was just free: nothing listens there.
inline int PortaSemNinguem() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t tam = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &tam);
  ::close(fd);
  return ntohs(a.sin_port);
}
// "127.0.0.1:PORT" of such a port.
inline std::string EnderecoSemNinguem() {
  return "127.0.0.1:" + std::to_string(PortaSemNinguem());
}

class EmuladorExterno {
 public:
  // On a pty: `link` is the path of the symlink the emulator makes to its slave.
  static EmuladorExterno Pty(const std::filesystem::path& link,
                             std::vector<std::string> extras = {}) {
    std::vector<std::string> args{"--pty", link.string()};
    args.insert(args.end(), extras.begin(), extras.end());
    return EmuladorExterno(link.parent_path() / ("log-" + link.filename().string() + ".json"), args,
                           1, link.string());
  }
  // On 127.0.0.1, `quantas` printers on ports the kernel picks; the log goes to `log`.
  static EmuladorExterno Tcp(const std::filesystem::path& log, std::vector<std::string> extras = {},
                             int quantas = 1) {
    std::vector<std::string> args{"--tcp", "0", "--count", std::to_string(quantas)};
    args.insert(args.end(), extras.begin(), extras.end());
    return EmuladorExterno(log, args, quantas, "");
  }

  int Porta(int i = 0) const { return portas_.at(static_cast<std::size_t>(i)); }
  // "127.0.0.1:PORT" of each printer.
  std::vector<std::string> Enderecos() const {
    std::vector<std::string> e;
    for (const int p : portas_) e.push_back("127.0.0.1:" + std::to_string(p));
    return e;
  }
  // The command line's arguments that reach these printers.
  std::vector<std::string> Alvos() const {
    if (!pty_.empty()) return {"--serial", pty_};
    std::vector<std::string> a;
    for (const auto& e : Enderecos()) a.insert(a.end(), {"--tcp", e});
    return a;
  }

  // The image printer `i` received in a good update; empty when it received none.
  std::vector<std::uint8_t> Recebida(int i = 0) const {
    auto arquivo = imagem_;
    if (portas_.size() > 1) arquivo += "." + std::to_string(i);
    std::ifstream f(arquivo, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
  }

  // Ends the emulator and returns its whole log: every packet it received, its own checks' errors.
  nlohmann::json Registro() {
    processo_->Termina();
    std::ifstream arquivo(log_);
    if (!arquivo) throw std::runtime_error("no emulator log at " + log_.string());
    return nlohmann::json::parse(arquivo);
  }

  // The kinds of the packets received so far, as the log last written says (the emulator writes
  // it whole, at most a fraction of a second after a packet); empty before the first writing.
  std::vector<std::string> QuadrosAteAgora() const {
    std::ifstream arquivo(log_);
    if (!arquivo) return {};
    const nlohmann::json registro = nlohmann::json::parse(arquivo, nullptr, false);
    std::vector<std::string> tipos;
    if (registro.is_discarded()) return tipos;
    for (const auto& p : registro["packets"]) tipos.push_back(p["kind"]);
    return tipos;
  }

  // The kinds of the packets printer `i` received so far, as QuadrosAteAgora reads them.
  std::vector<std::string> QuadrosAteAgora(int i) const {
    std::ifstream arquivo(log_);
    if (!arquivo) return {};
    const nlohmann::json registro = nlohmann::json::parse(arquivo, nullptr, false);
    std::vector<std::string> tipos;
    if (registro.is_discarded()) return tipos;
    for (const auto& p : registro["packets"])
      if (p["printer"] == i) tipos.push_back(p["kind"]);
    return tipos;
  }
  // The same, once the emulator has ended.
  std::vector<std::string> Quadros(int i) {
    Registro();
    return QuadrosAteAgora(i);
  }

  // Ends the emulator and returns the kinds of the packets it received, in order.
  std::vector<std::string> Quadros() {
    // Kept whole while it is walked: a range over a part of a temporary would outlive it.
    const nlohmann::json registro = Registro();
    std::vector<std::string> tipos;
    for (const auto& p : registro["packets"]) tipos.push_back(p["kind"]);
    return tipos;
  }

 private:
  EmuladorExterno(std::filesystem::path log, const std::vector<std::string>& extras, int quantas,
                  std::string pty)
      : log_(std::move(log)), pty_(std::move(pty)) {
    imagem_ = log_;
    imagem_.replace_extension(".bin");
    // What an earlier emulator on the same path left is not this one's.
    std::filesystem::remove(log_);
    std::filesystem::remove(imagem_);
    std::vector<std::string> args{Programa("zq417-sim"), "--log", log_.string(), "--image-out",
                                  imagem_.string()};
    args.insert(args.end(), extras.begin(), extras.end());
    processo_ = std::make_unique<Processo>(args);
    for (int i = 0; i < quantas; ++i) {
      const auto linha = processo_->Linha(std::chrono::seconds(10));
      if (!linha) throw std::runtime_error("emulator did not start: " + processo_->Erros());
      std::smatch m;
      if (std::regex_search(*linha, m, std::regex(R"(127\.0\.0\.1:(\d+))")))
        portas_.push_back(std::stoi(m[1]));
    }
  }

  std::filesystem::path log_, imagem_;
  std::string pty_;
  std::unique_ptr<Processo> processo_;
  std::vector<int> portas_;
};

}  // namespace zq417::teste
