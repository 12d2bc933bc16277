// POSIX serial ports (termios): ttyACM devices, USB serial adapters and pseudo-terminals.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <grp.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "PortaSerial.h"

namespace zq417 {

namespace {

speed_t Velocidade(std::uint32_t baud) {
  switch (baud) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return B9600;
  }
}

int MsAte(std::chrono::steady_clock::time_point prazo) {
  const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
      prazo - std::chrono::steady_clock::now());
  return resta.count() > 0 ? static_cast<int>(resta.count()) : 0;
}

class PortaSerialPosix final : public PortaSerial {
 public:
  explicit PortaSerialPosix(int fd) : fd_(fd) {}
  ~PortaSerialPosix() override {
    // The exclusive mode outlives this descriptor while anything else holds the device open (the
    // emulator does), so it is given up before closing, or a reopen would find the port busy.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
  }

  int Le(std::uint8_t* destino, int n) override {
    pollfd p{fd_, POLLIN, 0};
    int r;
    do {
      r = ::poll(&p, 1, static_cast<int>(tempos::LeituraSerial.count()));
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    if (r == 0) return 0;  // the read time passed with nothing
    const ssize_t lidos = ::read(fd_, destino, static_cast<size_t>(n));
    if (lidos > 0) return static_cast<int>(lidos);
    if (lidos < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    // Readable yet nothing to read, or an error: the device has gone (unplugged, hung up).
    return -1;
  }

  int Escreve(const std::uint8_t* dados, int n) override {
    const auto prazo = std::chrono::steady_clock::now() + tempos::EscritaSerialFixa +
                       n * tempos::EscritaSerialPorByte;
    int escritos = 0;
    while (escritos < n) {
      const ssize_t r = ::write(fd_, dados + escritos, static_cast<size_t>(n - escritos));
      if (r > 0) {
        escritos += static_cast<int>(r);
        continue;
      }
      if (r < 0 && errno != EAGAIN && errno != EINTR) return escritos > 0 ? escritos : -1;
      pollfd p{fd_, POLLOUT, 0};
      const int espera = MsAte(prazo);
      if (espera == 0) break;
      if (::poll(&p, 1, espera) < 0 && errno != EINTR) return escritos > 0 ? escritos : -1;
      if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return escritos > 0 ? escritos : -1;
    }
    return escritos;
  }

  bool Limpa() override { return ::tcflush(fd_, TCIOFLUSH) == 0; }

  bool DefineRTS(bool ligado) override {
    int bits = TIOCM_RTS;
    return ::ioctl(fd_, ligado ? TIOCMBIS : TIOCMBIC, &bits) == 0;
  }

 private:
  int fd_;
};

// Why a port did not open, in the user's words, with what to do about it where there is something.
std::string MotivoAbertura(const std::string& caminho, int codigo) {
  switch (codigo) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return "a porta não existe (" + std::string(std::strerror(codigo)) + ")";
    case EACCES:
    case EPERM: {
      // The port belongs to a group (dialout on Debian); its members may open it.
      std::string grupo = "dialout";
      struct stat st {};
      if (::stat(caminho.c_str(), &st) == 0)
        if (const group* g = ::getgrgid(st.st_gid)) grupo = g->gr_name;
      return "sem permissão para abrir a porta: ela pertence ao grupo '" + grupo +
             "'; acrescente o usuário a esse grupo (sudo usermod -aG " + grupo +
             " $USER) e entre de novo na sessão";
    }
    case EBUSY:
    case EWOULDBLOCK:
      return "a porta está em uso por outro programa";
    case ENOTTY:
      return "não é uma porta serial";
    default:
      return std::strerror(codigo);
  }
}

}  // namespace

std::unique_ptr<PortaSerial> AbrePortaSerial(const std::string& caminho, std::uint32_t baud,
                                             std::string* erro) {
  auto falha = [&]() -> std::unique_ptr<PortaSerial> {
    if (erro) *erro = MotivoAbertura(caminho, errno);
    return nullptr;
  };
  const int fd = ::open(caminho.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return falha();
  auto porta = std::make_unique<PortaSerialPosix>(fd);  // closes fd on every way out

  // No sharing: a port that another program holds is refused, as is a second open here.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return falha();
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return falha();
  ::ioctl(fd, TIOCEXCL);

  // What the driver refuses below is not fatal: the port stays open, as it would on Windows.
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, Velocidade(baud));
  ::cfsetospeed(&tio, Velocidade(baud));
  ::tcsetattr(fd, TCSANOW, &tio);
  // DTR and RTS held off. A pseudo-terminal has no modem lines; that is not an error.
  int linhas = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd, TIOCMBIC, &linhas);
  return porta;
}

}  // namespace zq417
