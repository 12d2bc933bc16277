// Runs one of our programs (the emulator, the command line) as a child process for end-to-end
// tests.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zq417::teste {

// Where the build put the programs.
inline std::string Programa(const std::string& nome) {
  return std::string(ZQ417_BIN_DIR) + "/" + nome;
}

class Processo {
 public:
  explicit Processo(const std::vector<std::string>& argumentos) {
    int saida[2], erro[2];
    if (::pipe2(saida, O_CLOEXEC) != 0 || ::pipe2(erro, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, saida[1], 1);
    posix_spawn_file_actions_adddup2(&acoes, erro[1], 2);
    posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int r = ::posix_spawn(&pid_, argv[0], &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    ::close(saida[1]);
    ::close(erro[1]);
    saida_ = saida[0];
    erro_ = erro[0];
    if (r != 0) throw std::runtime_error("posix_spawn " + argumentos[0]);
  }
  ~Processo() {
    if (!terminado_) {
      ::kill(pid_, SIGKILL);
      int status;
      ::waitpid(pid_, &status, 0);
    }
    ::close(saida_);
    ::close(erro_);
  }
  Processo(const Processo&) = delete;
  Processo& operator=(const Processo&) = delete;

  // The next line of standard output, without its end; empty when none came in time.
  std::optional<std::string> Linha(std::chrono::milliseconds limite) {
    const auto prazo = std::chrono::steady_clock::now() + limite;
    for (;;) {
      if (const auto fim = pendente_.find('\n'); fim != std::string::npos) {
        std::string linha = pendente_.substr(0, fim);
        pendente_.erase(0, fim + 1);
        return linha;
      }
      const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
          prazo - std::chrono::steady_clock::now());
      if (resta.count() <= 0) return std::nullopt;
      pollfd p{saida_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(resta.count())) <= 0) return std::nullopt;
      char buf[512];
      const ssize_t r = ::read(saida_, buf, sizeof buf);
      if (r <= 0) return std::nullopt;
      pendente_.append(buf, static_cast<std::size_t>(r));
    }
  }

  // Waits for the end (SIGKILL after `limite`) and collects the rest of the output.
  int Espera(std::chrono::milliseconds limite = std::chrono::seconds(60)) {
    const auto prazo = std::chrono::steady_clock::now() + limite;
    int status = 0;
    while (!terminado_) {
      Drena();
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        terminado_ = true;
        break;
      }
      if (std::chrono::steady_clock::now() > prazo) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        terminado_ = true;
        codigo_ = -9;
        Drena();
        return codigo_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Drena();
    codigo_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return codigo_;
  }

  // Whether the program has ended, without waiting; its output collected so far either way.
  bool Terminou() {
    if (terminado_) return true;
    Drena();
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    terminado_ = true;
    Drena();
    codigo_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return true;
  }
  int Codigo() const { return codigo_; }

  // Ctrl-C, as a terminal sends it (SIGINT); does not wait.
  void Interrompe() {
    if (!terminado_) ::kill(pid_, SIGINT);
  }

  // Sends `sinal`; does not wait.
  void Sinal(int sinal) {
    if (!terminado_) ::kill(pid_, sinal);
  }

  // Asks the program to end (SIGTERM) and waits.
  int Termina() {
    if (!terminado_) ::kill(pid_, SIGTERM);
    return Espera();
  }

  const std::string& Saida() const { return pendente_; }
  const std::string& Erros() const { return erros_; }

 private:
  void Drena() {
    for (auto [fd, destino] : {std::pair{saida_, &pendente_}, std::pair{erro_, &erros_}}) {
      for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) break;
        char buf[4096];
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r <= 0) break;
        destino->append(buf, static_cast<std::size_t>(r));
      }
    }
  }

  pid_t pid_ = -1;
  int saida_ = -1, erro_ = -1;
  bool terminado_ = false;
  int codigo_ = 0;
  std::string pendente_, erros_;
};

// A program run to its end within `limite`: its exit code and what it wrote.
struct Execucao {
  int codigo;
  std::string saida, erros;
  // Standard output, one JSON object a line.
  std::vector<nlohmann::json> Objetos() const {
    std::vector<nlohmann::json> objetos;
    std::istringstream linhas(saida);
    for (std::string linha; std::getline(linhas, linha);)
      objetos.push_back(nlohmann::json::parse(linha));
    return objetos;
  }
};
inline Execucao Executa(const std::vector<std::string>& argumentos,
                        std::chrono::milliseconds limite) {
  Processo p(argumentos);
  const int codigo = p.Espera(limite);
  return {codigo, p.Saida(), p.Erros()};
}
// The command line built with the tests, with `args`, to its end (killed past `limite`).
inline Execucao Zq417(std::vector<std::string> args,
                      std::chrono::milliseconds limite = std::chrono::seconds(120)) {
  args.insert(args.begin(), Programa("zq417"));
  return Executa(args, limite);
}

}  // namespace zq417::teste
