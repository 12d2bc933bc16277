#include "Identificacao.h"

#include "driver/CondutorBloqueante.h"

namespace zq417 {

namespace {

Deteccao Identifica(PrinterLink& link, Relogio& relogio, Identificacao& resultado,
                    InicioIdentificacao inicio) {
  MaquinaIdentificacao maquina(resultado, inicio);
  ConduzMaquina(maquina, link, relogio);
  resultado = maquina.Resultado();
  return maquina.Veredito();
}

}  // namespace

Deteccao IdentificaImpressora(PrinterLink& link, Relogio& relogio, Identificacao& resultado) {
  return Identifica(link, relogio, resultado, InicioIdentificacao::Troca);
}

Deteccao ExecutaDeteccao(PrinterLink& link, Relogio& relogio, Identificacao& resultado) {
  return Identifica(link, relogio, resultado, InicioIdentificacao::PassagemDeDeteccao);
}

}  // namespace zq417
