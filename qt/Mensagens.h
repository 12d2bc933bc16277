// Every message box of the window goes through here: the real, modal Qt box, or a recorder that
// tests put in its place.
#pragma once

#include <exception>

#include "controller/VisaoJanela.h"

namespace zq417::qt {

class Mensagens {
 public:
  virtual ~Mensagens() = default;
  // Shows the box modally and returns the button the user pressed.
  virtual RespostaCaixa Exibe(const Caixa& caixa) = 0;
};

// Real boxes: QMessageBox, modal, over the active window, with Portuguese buttons.
class MensagensQt final : public Mensagens {
 public:
  RespostaCaixa Exibe(const Caixa& caixa) override;
};

// The default error box for an error that escaped a handler: the error's message under the
// application's title. A std::exception shows its message; anything else an empty one.
void ReportaErro(Mensagens& mensagens, std::exception_ptr erro);

}  // namespace zq417::qt
