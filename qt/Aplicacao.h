// The application object: the program's title and icon, and the default error box for an error
// that escapes an event handler, after which the program goes on.
#pragma once

#include <QApplication>

#include "Mensagens.h"

namespace zq417::qt {

class Aplicacao final : public QApplication {
 public:
  Aplicacao(int& argc, char** argv);

  // An error out of the handling of an event ends here: the default error box, and the event
  // counts as not handled.
  bool notify(QObject* destino, QEvent* evento) override;

  Mensagens& Caixas() { return *mensagens_; }
  // Tests put their recorder here; the application never owns it.
  void DefineCaixas(Mensagens& mensagens) { mensagens_ = &mensagens; }

 private:
  MensagensQt caixasQt_;
  Mensagens* mensagens_ = &caixasQt_;
};

// The pictures and icons compiled into the program.
void InicializaRecursos();

}  // namespace zq417::qt
