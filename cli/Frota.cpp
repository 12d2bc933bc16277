#include "Frota.h"

namespace zq417::cli {

OpcoesVisita OpcoesPara(const OpcoesVisita& opcoes, const Destino& destino) {
  OpcoesVisita o = opcoes;
  o.alvo = destino.texto;
  o.serial = destino.serial;
  return o;
}

}  // namespace zq417::cli
