/*
 * Drives one identification machine to its end on the caller's thread; both public calls share one
 * routine and differ only in the machine's start.
 */
#include "Identificacao.h"

#include "driver/CondutorBloqueante.h"

namespace zq417 {

namespace {

Deteccao Identifica(PrinterLink& link, Relogio& relogio, Identificacao& resultado,
                    InicioIdentificacao inicio, const OfertaFirmware& oferta) {
  MaquinaIdentificacao maquina(resultado, inicio, oferta);
  ConduzMaquina(maquina, link, relogio);
  // Copied back whatever the verdict, so a pass ending in ConexaoPerdida may change the caller's
  // results too.
  resultado = maquina.Resultado();
  return maquina.Veredito();
}

}  // namespace

Deteccao IdentificaImpressora(PrinterLink& link, Relogio& relogio, Identificacao& resultado,
                              const OfertaFirmware& oferta) {
  return Identifica(link, relogio, resultado, InicioIdentificacao::Troca, oferta);
}

Deteccao ExecutaDeteccao(PrinterLink& link, Relogio& relogio, Identificacao& resultado,
                         const OfertaFirmware& oferta) {
  // The purge and pause hang on this start value alone; nothing here performs them.
  return Identifica(link, relogio, resultado, InicioIdentificacao::PassagemDeDeteccao, oferta);
}

}  // namespace zq417
