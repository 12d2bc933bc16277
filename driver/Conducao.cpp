#include "Conducao.h"

namespace zq417 {

void RelataAoObservador(ObservadorTransferencia* observador, const Relato& relato) {
  if (observador == nullptr) return;
  switch (relato.tipo) {
    case Relato::Tipo::EntrouEmModoAtualizacao:
      observador->EntrouEmModoAtualizacao();
      break;
    case Relato::Tipo::ImpressoraPronta:
      observador->ImpressoraPronta(relato.numero);
      break;
    case Relato::Tipo::EnviandoBloco:
      observador->EnviandoBloco(relato.numero);
      break;
    case Relato::Tipo::BlocosEnviados:
      observador->BlocosEnviados();
      break;
  }
}

}  // namespace zq417
