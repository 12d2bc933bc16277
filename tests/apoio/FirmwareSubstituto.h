// What the program would carry, made by a test: an image for every model of the catalogue, with
// its digest, as the programs find a built-in image; or none, and why.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Cripto.h"
#include "protocol/Catalogo.h"
#include "tests/standin/ImagensSubstitutas.h"
#include "update/Imagens.h"

namespace zq417::teste {

// Every model with the image `bytesDe` makes for it, and its digest; or, when `motivo` is not
// empty, none, for that reason.
inline FirmwareDisponivel FirmwareFeitoDe(
    const std::function<std::vector<std::uint8_t>(const ModeloImpressora&)>& bytesDe,
    const std::string& motivo = "") {
  FirmwareDisponivel f;
  for (const ModeloImpressora& m : CatalogoFirmware) {
    FirmwareEscolhido e;
    e.modelo = &m;
    e.versao = std::string(m.Versao);
    e.data = std::string(m.DataVersao);
    if (motivo.empty()) {
      e.origem = OrigemFirmware::Embutida;
      std::vector<std::uint8_t> bytes = bytesDe(m);
      e.sha256 = Sha256Hex(bytes);
      e.imagem = std::make_shared<const ImagemFirmware>(ImagemFirmware{std::move(bytes)});
    } else {
      e.motivo = motivo;
    }
    f.modelos.push_back(std::move(e));
  }
  return f;
}

// The stand-in of every model, or none, for `motivo`.
inline FirmwareDisponivel FirmwareSubstituto(const std::string& motivo = "") {
  return FirmwareFeitoDe([](const ModeloImpressora& m) { return GeraImagemSubstituta(m); }, motivo);
}

}  // namespace zq417::teste
