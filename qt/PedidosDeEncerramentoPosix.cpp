// The requests to end, on Linux: the signals handled through a socket pair.
#include "PedidosDeEncerramento.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>

namespace zq417::qt {

namespace {

constexpr std::array<int, 3> SinaisDesviados{SIGTERM, SIGINT, SIGHUP};

// The end the handler writes to: a handler may only write, so the request crosses to the window's
// thread as one byte.
std::atomic<int> pontaDoTratador{-1};

// The dispositions before the object's, given back at its end (one object at a time).
std::array<struct sigaction, SinaisDesviados.size()> anteriores{};

void TrataSinal(int) {
  const int erroAntes = errno;
  const char byte = 1;
  // A full socket already holds a request: nothing is lost by dropping this one.
  [[maybe_unused]] const ssize_t escritos = ::write(pontaDoTratador.load(), &byte, 1);
  errno = erroAntes;
}

}  // namespace

PedidosDeEncerramento::PedidosDeEncerramento(QObject* pai) : QObject(pai) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, par_.data()) != 0)
    throw std::system_error(errno, std::generic_category(), "socketpair");
  pontaDoTratador.store(par_[1]);
  notificador_ = new QSocketNotifier(par_[0], QSocketNotifier::Read, this);
  connect(notificador_, &QSocketNotifier::activated, this, &PedidosDeEncerramento::Atende);
  struct sigaction acao {};
  acao.sa_handler = TrataSinal;
  sigemptyset(&acao.sa_mask);
  acao.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < SinaisDesviados.size(); ++i)
    ::sigaction(SinaisDesviados[i], &acao, &anteriores[i]);
}

PedidosDeEncerramento::~PedidosDeEncerramento() {
  for (std::size_t i = 0; i < SinaisDesviados.size(); ++i)
    ::sigaction(SinaisDesviados[i], &anteriores[i], nullptr);
  pontaDoTratador.store(-1);
  delete notificador_;
  ::close(par_[0]);
  ::close(par_[1]);
}

void PedidosDeEncerramento::Atende() {
  char bytes[16];
  ssize_t lidos;
  while ((lidos = ::read(par_[0], bytes, sizeof bytes)) > 0)
    for (ssize_t i = 0; i < lidos; ++i) emit Pedido();
}

}  // namespace zq417::qt
