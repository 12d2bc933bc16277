// SIGTERM, SIGINT and SIGHUP to the window's process: a service stop, a logout that signals its
// programs, a Ctrl-C in the terminal it was started from. Each becomes a request on the window's
// thread, which the window answers as it answers the end of a session: before the update entry
// packet it closes, from it until the outcome it stays and says why.
#pragma once

#include <QObject>
#include <array>

class QSocketNotifier;

namespace zq417::qt {

class PedidosDeEncerramento : public QObject {
  Q_OBJECT

 public:
  // Diverts the three signals for the object's life (one such object at a time); the earlier
  // dispositions come back with its end.
  explicit PedidosDeEncerramento(QObject* pai = nullptr);
  ~PedidosDeEncerramento() override;
  PedidosDeEncerramento(const PedidosDeEncerramento&) = delete;
  PedidosDeEncerramento& operator=(const PedidosDeEncerramento&) = delete;

 signals:
  // One per signal received, on the thread that made this object.
  void Pedido();

 private:
  void Atende();

  std::array<int, 2> par_{-1, -1};  // the handler writes a byte to [1]; [0] is watched
  QSocketNotifier* notificador_ = nullptr;
};

}  // namespace zq417::qt
