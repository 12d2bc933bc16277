#include "Conversao.h"

#include "TextosJanela.h"

namespace zq417::app {

int StrToInt(const QString& texto) {
  const QString limpo = texto.trimmed();
  // Plain ASCII digits after an optional sign: other digit forms the user never meant are out.
  bool ok = !limpo.isEmpty();
  for (qsizetype i = 0; ok && i < limpo.size(); ++i) {
    const QChar c = limpo[i];
    ok = (c >= u'0' && c <= u'9') || (i == 0 && (c == u'+' || c == u'-') && limpo.size() > 1);
  }
  const int valor = ok ? limpo.toInt(&ok, 10) : 0;
  if (!ok) throw ErroConversao(MensagemValorInteiroInvalido(texto).toStdString());
  return valor;
}

}  // namespace zq417::app
