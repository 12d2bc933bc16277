// The emulator's script, as its command line takes it (zq417-sim --help): the one vocabulary the
// tests name a printer's faults in, whether the printer is the emulator program, an emulated
// printer in the test's process (simulacao/), or the scripted printer of the protocol's tests
// (ImpressoraFalsa.h).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "sim/ImpressoraEmulada.h"

namespace zq417::teste {

// Applies the emulator's scripting options to `config`: --on, --split, --late, --hang-up,
// --ready-delay, --reply-delay, each followed by its value; a rule alone ("block.3.1=hex:1504") is
// an --on rule. Why one was refused; empty when all were taken.
inline std::string ConfiguraComo(sim::ConfigImpressora& config,
                                 const std::vector<std::string>& argumentos) {
  for (std::size_t i = 0; i < argumentos.size(); ++i) {
    const bool opcao = argumentos[i].starts_with("--");
    if (opcao && i + 1 == argumentos.size()) return "an option without its value";
    const std::string nome = opcao ? argumentos[i] : "--on";
    const std::string& valor = opcao ? argumentos[++i] : argumentos[i];
    std::string erro;
    if (nome == "--on")
      erro = config.roteiro.Acrescenta(valor);
    else if (nome == "--split")
      erro = config.roteiro.AcrescentaPecas(valor);
    else if (nome == "--late")
      erro = config.roteiro.AcrescentaAtraso(valor);
    else if (nome == "--hang-up")
      erro = config.roteiro.AcrescentaDesliga(valor);
    else if (nome == "--ready-delay")
      config.atrasoPronto = std::stod(valor);
    else if (nome == "--reply-delay")
      config.atrasoResposta = std::stod(valor);
    else
      erro = "not a scripting option: " + nome;
    if (!erro.empty()) return erro;
  }
  return "";
}

// As ConfiguraComo, for a script a test writes itself: a rule refused is the test's own mistake.
inline void Configura(sim::ConfigImpressora& config, const std::vector<std::string>& argumentos) {
  if (const std::string erro = ConfiguraComo(config, argumentos); !erro.empty())
    throw std::invalid_argument("emulator script: " + erro);
}

}  // namespace zq417::teste
