// Every message box of the updater goes through here: the window and the application ask for a
// box by its kind, and tests put a recorder in place of the real, modal boxes.
#pragma once

#include <QString>
#include <exception>

class QWidget;

namespace zq417::app {

enum class IconeCaixa { Erro, Pergunta, Informacao };
enum class BotoesCaixa { Ok, SimNao };
enum class RespostaCaixa { Ok, Sim, Nao };

struct Caixa {
  QString Titulo;
  QString Texto;
  IconeCaixa Icone = IconeCaixa::Erro;
  BotoesCaixa Botoes = BotoesCaixa::Ok;
  bool operator==(const Caixa&) const = default;
};

class Mensagens {
 public:
  virtual ~Mensagens() = default;
  // Shows the box modally and returns the button the user pressed.
  virtual RespostaCaixa Exibe(const Caixa& caixa) = 0;

  // The three kinds of message the window shows.
  void Erro(const QString& texto);         // "Erro", error icon, OK
  bool Confirmacao(const QString& texto);  // "Confirmação", question icon, Sim/Não; true: Sim
  void Aviso(const QString& texto);        // "Aviso", information icon, OK
  // The default error box: the error's own message under the application's title.
  void ErroPadrao(const QString& texto);
};

// Real boxes: QMessageBox, modal, over the active window, with Portuguese buttons.
class MensagensQt final : public Mensagens {
 public:
  RespostaCaixa Exibe(const Caixa& caixa) override;
};

// The default error box for an error that escaped a handler: a std::exception shows its message;
// anything else shows an empty message.
void ReportaErro(Mensagens& mensagens, std::exception_ptr erro);

}  // namespace zq417::app
