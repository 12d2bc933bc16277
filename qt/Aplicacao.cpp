#include "Aplicacao.h"

#include <QIcon>

#include "common/Versao.h"
#include "controller/TextosJanela.h"

// Outside any namespace, as the resource compiler's initialiser must be.
static void InicializaRecursosDoPrograma() {
  Q_INIT_RESOURCE(recursos);
}

namespace zq417::qt {

void InicializaRecursos() {
  InicializaRecursosDoPrograma();
}

Aplicacao::Aplicacao(int& argc, char** argv) : QApplication(argc, argv) {
  InicializaRecursos();
  // The name that the system shows for the program; the window's own caption is set apart.
  setApplicationName(
      QString::fromUtf8(TituloAplicacao.data(), static_cast<qsizetype>(TituloAplicacao.size())));
  setApplicationVersion(
      QString::fromUtf8(VersaoPrograma.data(), static_cast<qsizetype>(VersaoPrograma.size())));
  QIcon icone;
  for (const int lado : {16, 24, 32, 48, 64})
    icone.addFile(QStringLiteral(":/imagens/icone%1.png").arg(lado), QSize(lado, lado));
  setWindowIcon(icone);
}

bool Aplicacao::notify(QObject* destino, QEvent* evento) {
  try {
    return QApplication::notify(destino, evento);
  } catch (...) {
    ReportaErro(*mensagens_, std::current_exception());
  }
  return false;
}

}  // namespace zq417::qt
