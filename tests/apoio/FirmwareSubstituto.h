// What the program would carry, made of stand-ins: the stand-in image of every model of the
// catalogue, with its digest, as the programs find a built-in image; or none, and why.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Cripto.h"
#include "protocol/Catalogo.h"
#include "tests/standin/ImagensSubstitutas.h"
#include "update/Imagens.h"

namespace zq417::teste {

// `motivo`: when not empty, no model has an image, for that reason.
inline FirmwareDisponivel FirmwareSubstituto(const std::string& motivo = "") {
  FirmwareDisponivel f;
  for (const ModeloImpressora& m : CatalogoFirmware) {
    FirmwareEscolhido e;
    e.modelo = &m;
    e.versao = std::string(m.Versao);
    e.data = std::string(m.DataVersao);
    if (motivo.empty()) {
      e.origem = OrigemFirmware::Embutida;
      std::vector<std::uint8_t> bytes = GeraImagemSubstituta(m);
      e.sha256 = Sha256Hex(bytes);
      e.imagem = std::make_shared<const ImagemFirmware>(ImagemFirmware{std::move(bytes)});
    } else {
      e.motivo = motivo;
    }
    f.modelos.push_back(std::move(e));
  }
  return f;
}

}  // namespace zq417::teste
