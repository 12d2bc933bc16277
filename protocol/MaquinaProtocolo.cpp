/*
 * Builds the std::logic_error thrown for an event that a machine's stage does not wait for,
 * spelling out the event's type.
 */
#include "MaquinaProtocolo.h"

#include <string>

namespace zq417 {

const char* NomeDoEvento(Evento::Tipo tipo) {
  switch (tipo) {
    case Evento::Tipo::Inicia:
      return "Inicia";
    case Evento::Tipo::Escreveu:
      return "Escreveu";
    case Evento::Tipo::Leu:
      return "Leu";
    case Evento::Tipo::LinkFalhou:
      return "LinkFalhou";
    case Evento::Tipo::Cancela:
      return "Cancela";
  }
  // Reached only with a value outside the enumeration: each listed type returns above.
  return "?";
}

void RecusaEvento(const char* maquina, const char* etapa, Evento::Tipo tipo) {
  throw std::logic_error(std::string(maquina) + ": evento " + NomeDoEvento(tipo) + " na etapa " +
                         etapa);
}

}  // namespace zq417
