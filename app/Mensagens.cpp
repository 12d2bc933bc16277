/*
 * Turns each kind of message into a Caixa and passes it to the virtual Exibe, so one override
 * decides how they are all shown. MensagensQt builds a modal Qt box from that description and maps
 * the clicked button back to an answer. ReportaErro extracts an exception's text and joins the
 * same path through ErroPadrao.
 */
#include "Mensagens.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "TextosJanela.h"

namespace zq417::app {

void Mensagens::Erro(const QString& texto) {
  Exibe({TituloErro, texto, IconeCaixa::Erro, BotoesCaixa::Ok});
}

bool Mensagens::Confirmacao(const QString& texto) {
  return Exibe({TituloConfirmacao, texto, IconeCaixa::Pergunta, BotoesCaixa::SimNao}) ==
         RespostaCaixa::Sim;
}

void Mensagens::Aviso(const QString& texto) {
  Exibe({TituloAviso, texto, IconeCaixa::Informacao, BotoesCaixa::Ok});
}

void Mensagens::ErroPadrao(const QString& texto) {
  Exibe({TituloAplicacao, texto, IconeCaixa::Erro, BotoesCaixa::Ok});
}

RespostaCaixa MensagensQt::Exibe(const Caixa& caixa) {
  // Indexed by IconeCaixa's value, so the order must follow the enum: Erro 0, Pergunta 1,
  // Informacao 2.
  static constexpr QMessageBox::Icon icones[] = {QMessageBox::Critical, QMessageBox::Question,
                                                 QMessageBox::Information};
  QMessageBox caixaQt(icones[static_cast<int>(caixa.Icone)], caixa.Titulo, caixa.Texto,
                      QMessageBox::NoButton, QApplication::activeWindow());
  // Our own buttons, so that their texts are Portuguese whatever translations are installed.
  QPushButton* sim = nullptr;
  QPushButton* nao = nullptr;
  if (caixa.Botoes == BotoesCaixa::SimNao) {
    sim = caixaQt.addButton(BotaoSim, QMessageBox::YesRole);
    nao = caixaQt.addButton(BotaoNao, QMessageBox::NoRole);
    caixaQt.setDefaultButton(sim);
    caixaQt.setEscapeButton(nao);
  } else {
    caixaQt.setDefaultButton(caixaQt.addButton(BotaoOk, QMessageBox::AcceptRole));
  }
  caixaQt.exec();
  if (caixa.Botoes == BotoesCaixa::Ok) return RespostaCaixa::Ok;
  // Only the sim button itself gives Sim; Escape counts as a click on nao.
  return caixaQt.clickedButton() == sim ? RespostaCaixa::Sim : RespostaCaixa::Nao;
}

void ReportaErro(Mensagens& mensagens, std::exception_ptr erro) {
  QString texto;
  try {
    // Rethrowing gives the handlers below the object's type; the pointer must not be null.
    std::rethrow_exception(erro);
  } catch (const std::exception& e) {
    texto = QString::fromUtf8(e.what());
  } catch (...) {
    // Not an error object of ours: reported with an empty message.
  }
  mensagens.ErroPadrao(texto);
}

}  // namespace zq417::app
