// The window's TCP client: the address and port typed by the user, a blocking connect of bounded
// time, and the connected event. Once connected, the connection is handed to the printer link.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <stdexcept>

#include "ConexaoRede.h"

namespace zq417::app {

// A connection that could not be made; its message says why.
class ErroConexao : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ClienteTcp final : public QObject {
  Q_OBJECT

 public:
  explicit ClienteTcp(QObject* pai = nullptr) : QObject(pai) {}

  QString Address;
  int Port = 0;

  // Connects to Address and Port, blocking the calling thread for at most
  // tempos::LimiteConexaoRede, and raises Connect before it returns. Throws ErroConexao when the
  // connection cannot be made (the client is then closed).
  void Open();
  // Drops a connection that has not been handed on. Nothing when there is none.
  void Close();
  bool Active() const { return conexao_ != nullptr; }
  // Hands the connection on (to the printer link); the client is closed afterwards.
  std::unique_ptr<ConexaoRede> TomaConexao() { return std::move(conexao_); }

 signals:
  void Connect();

 private:
  std::unique_ptr<ConexaoRede> conexao_;
};

}  // namespace zq417::app
