/*
 * Turns a Caixa into a modal QMessageBox and its outcome into a RespostaCaixa. Exibe blocks until
 * the box closes, then reads which button was clicked. ReportaErro goes through the Mensagens
 * interface, so a recorder put in place of the real box receives errors too.
 */
#include "Mensagens.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "controller/TextosJanela.h"

namespace zq417::qt {

namespace {

QString Texto(const std::string& texto) {
  return QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size()));
}

}  // namespace

RespostaCaixa MensagensQt::Exibe(const Caixa& caixa) {
  // Indexed by the value of caixa.icone: the order must match the enumerators of IconeCaixa.
  static constexpr QMessageBox::Icon icones[] = {QMessageBox::Critical, QMessageBox::Question,
                                                 QMessageBox::Information};
  QMessageBox caixaQt(icones[static_cast<int>(caixa.icone)], Texto(caixa.titulo),
                      Texto(caixa.texto), QMessageBox::NoButton, QApplication::activeWindow());
  // Our own buttons, so that their texts are Portuguese whatever translations are installed.
  QPushButton* sim = nullptr;
  QPushButton* nao = nullptr;
  if (caixa.botoes == BotoesCaixa::SimNao) {
    sim = caixaQt.addButton(QStringLiteral("Sim"), QMessageBox::YesRole);
    nao = caixaQt.addButton(QString::fromUtf8("Não"), QMessageBox::NoRole);
    caixaQt.setDefaultButton(sim);
    // Esc, or closing the box, counts as Não.
    caixaQt.setEscapeButton(nao);
  } else {
    caixaQt.setDefaultButton(caixaQt.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
  }
  caixaQt.exec();
  // Answered first because sim is null in an OK box.
  if (caixa.botoes == BotoesCaixa::Ok) return RespostaCaixa::Ok;
  return caixaQt.clickedButton() == sim ? RespostaCaixa::Sim : RespostaCaixa::Nao;
}

void ReportaErro(Mensagens& mensagens, std::exception_ptr erro) {
  std::string texto;
  try {
    // erro must hold an exception: rethrowing a null pointer is undefined.
    std::rethrow_exception(erro);
  } catch (const std::exception& e) {
    texto = e.what();
  } catch (...) {
    // Not an error object of ours: reported with an empty message.
  }
  mensagens.Exibe({std::string(TituloAplicacao), texto, IconeCaixa::Erro, BotoesCaixa::Ok});
}

}  // namespace zq417::qt
