// A USB printer as the updater sees it: a serial device, here the slave side of a pseudo-terminal.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/write.hpp>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Canal.h"

namespace zq417::sim {

namespace {

// A terminal buffers a few kilobytes; beyond that, with nobody reading, bytes are lost anyway.
constexpr std::size_t LimiteSaidaPty = 1024 * 1024;
// With the end answered, how long to wait for the peer to read it before the emulator may go.
constexpr double EsperaLeituraFim = 2000;
constexpr double IntervaloVerificacao = 10;

class CanalPty final : public Canal {
 public:
  CanalPty(asio::io_context& contexto, int mestre, int escravo, int fechamentos,
           std::string caminho, std::string nomeEscravo,
           std::unique_ptr<ImpressoraEmulada> impressora, Anfitriao& anfitriao)
      : Canal(contexto, std::move(impressora), anfitriao),
        mestre_(contexto, mestre),
        escravo_(escravo),
        fechamentos_(contexto),
        caminho_(std::move(caminho)),
        nomeEscravo_(std::move(nomeEscravo)) {
    std::error_code ignorado;  // only fails on a descriptor already held
    if (fechamentos >= 0) fechamentos_.assign(fechamentos, ignorado);
  }

  ~CanalPty() override {
    std::error_code ignorado;
    fechamentos_.close(ignorado);
    mestre_.close(ignorado);
    ::close(escravo_);
    // Only our own link: someone may have pointed the path elsewhere meanwhile.
    char alvo[PATH_MAX];
    const ssize_t n = ::readlink(caminho_.c_str(), alvo, sizeof alvo - 1);
    if (n > 0 && std::string(alvo, static_cast<std::size_t>(n)) == nomeEscravo_)
      ::unlink(caminho_.c_str());
  }

  void Inicia() override {
    Le();
    VigiaFechamentos();
  }

 protected:
  std::optional<double> ProximoPrazo() const override {
    auto prazo = Canal::ProximoPrazo();
    // Waiting for the peer to read the end's answer: look again shortly.
    if (fimPendente_ && (!prazo || *prazo > ultimaVez_ + IntervaloVerificacao))
      prazo = ultimaVez_ + IntervaloVerificacao;
    return prazo;
  }

  void Envia(std::span<const std::uint8_t> bytes) override {
    saida_.Acrescenta(bytes, LimiteSaidaPty);
    Escreve();
  }
  void Derruba(double) override {
    caiu_ = true;  // nothing more reaches a printer whose cable is out
    anfitriao_.Encerra();
  }
  // A USB printer has no connection to hang up: its cable is pulled.
  void Desliga(double agora) override { Derruba(agora); }
  // A USB printer that restarts comes back on the same device; nothing to do here.
  void Reinicia(double) override {}

  bool Escoado(double agora) override {
    ultimaVez_ = agora;
    if (!inicioEspera_) inicioEspera_ = agora;
    int naFila = 0;
    // Closing the master hangs the slave up and loses what it has not read, so wait for the
    // peer to have read the answer (or for a peer that is plainly not reading).
    const bool lido = ::ioctl(escravo_, FIONREAD, &naFila) == 0 && naFila == 0;
    // The pty moves written bytes to the slave's queue a moment later, so an empty queue means
    // something only once that moment has passed.
    const double esperou = agora - *inicioEspera_;
    if ((saida_.Vazia() && lido && esperou >= 50) || esperou >= EsperaLeituraFim) {
      inicioEspera_.reset();
      return true;
    }
    return false;
  }

 private:
  void Le() {
    mestre_.async_read_some(
        asio::buffer(entrada_), [this](const std::error_code& erro, std::size_t n) {
          // EIO cannot come while our own slave descriptor stays open: an error here is the end.
          if (erro || caiu_) return;
          const double agora = anfitriao_.Agora();
          impressora_->Recebe(std::span<const std::uint8_t>(entrada_.data(), n), agora);
          // Answers due at once go out before more is read, in the order a printer gives them.
          Avanca(agora);
          if (!caiu_) Le();
        });
  }

  void Escreve() {
    const std::span<const std::uint8_t> lote = saida_.ProximoLote();
    if (lote.empty()) return;
    asio::async_write(mestre_, asio::buffer(lote.data(), lote.size()),
                      [this](const std::error_code& erro, std::size_t) {
                        saida_.LoteEscrito();
                        if (!erro) Escreve();
                      });
  }

  // The updater makes the port exclusive (TIOCEXCL). A terminal drops that at its last close, but
  // ours never comes while the emulator holds the slave, so a user without privileges could not
  // open the port a second time. Each time someone closes the slave, undo it as that close would.
  void VigiaFechamentos() {
    if (!fechamentos_.is_open()) return;
    fechamentos_.async_wait(asio::posix::stream_descriptor::wait_read,
                            [this](const std::error_code& erro) {
                              if (erro) return;
                              alignas(inotify_event) char buf[4096];
                              while (::read(fechamentos_.native_handle(), buf, sizeof buf) > 0) {
                              }
                              ::ioctl(escravo_, TIOCNXCL);
                              VigiaFechamentos();
                            });
  }

  asio::posix::stream_descriptor mestre_;
  int escravo_;
  asio::posix::stream_descriptor fechamentos_;  // inotify: closes of the slave device
  std::string caminho_;
  std::string nomeEscravo_;
  std::array<std::uint8_t, 4096> entrada_{};
  Saida saida_;
  bool caiu_ = false;
  double ultimaVez_ = 0;
  std::optional<double> inicioEspera_;
};

}  // namespace

std::unique_ptr<Canal> CriaCanalPty(asio::io_context& contexto, const std::string& caminho,
                                    std::unique_ptr<ImpressoraEmulada> impressora,
                                    Anfitriao& anfitriao, std::string* escravo, std::string* erro) {
  auto falha = [&](const std::string& onde) -> std::unique_ptr<Canal> {
    *erro = onde + ": " + std::strerror(errno);
    return nullptr;
  };
  struct stat st {};
  if (::lstat(caminho.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    errno = EEXIST;
    return falha(caminho + " (exists and is not a symlink)");
  }

  const int mestre = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (mestre < 0) return falha("posix_openpt");
  char nome[128];
  if (::grantpt(mestre) != 0 || ::unlockpt(mestre) != 0 ||
      ::ptsname_r(mestre, nome, sizeof nome) != 0 ||
      ::fcntl(mestre, F_SETFL, ::fcntl(mestre, F_GETFL) | O_NONBLOCK) != 0) {
    auto r = falha("pty");
    ::close(mestre);
    return r;
  }
  // Held for the emulator's whole life: with no slave open at all, the master would read EIO
  // every time the updater closes the port, and bytes sent meanwhile would be lost.
  const int fdEscravo = ::open(nome, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  if (fdEscravo < 0 || ::tcgetattr(fdEscravo, &tio) != 0) {
    auto r = falha(nome);
    ::close(mestre);
    if (fdEscravo >= 0) ::close(fdEscravo);
    return r;
  }
  ::cfmakeraw(&tio);
  ::tcsetattr(fdEscravo, TCSANOW, &tio);

  // Made beside the path and renamed over it, so the path never goes missing for a moment.
  const std::string temporario = caminho + ".tmp." + std::to_string(::getpid());
  ::unlink(temporario.c_str());
  if (::symlink(nome, temporario.c_str()) != 0 ||
      ::rename(temporario.c_str(), caminho.c_str()) != 0) {
    auto r = falha(caminho);
    ::unlink(temporario.c_str());
    ::close(mestre);
    ::close(fdEscravo);
    return r;
  }
  // Without it the port still works, only not reopened by an unprivileged updater after it made
  // the port exclusive.
  const int fechamentos = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fechamentos >= 0) ::inotify_add_watch(fechamentos, nome, IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
  *escravo = nome;
  return std::make_unique<CanalPty>(contexto, mestre, fdEscravo, fechamentos, caminho, nome,
                                    std::move(impressora), anfitriao);
}

}  // namespace zq417::sim
