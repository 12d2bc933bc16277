// Loading the firmware images that ship beside the program: one file <code>.bin per model in the
// firmware folder. An image is usable only when its length and its sum are the catalogue's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/Catalogo.h"

namespace zq417 {

// Where the firmware images are looked for, in this order: ZQ417_FIRMWARE_DIR when set; the folder
// "firmware" next to the executable (the portable and Windows layout); then the system's own
// (PastasFirmwareDoSistema).
std::vector<std::filesystem::path> PastasFirmware();
// The system's folders for the images of an installed program: on Linux
// $XDG_DATA_HOME/zq417/firmware (by default ~/.local/share/zq417/firmware) and
// /usr/share/zq417/firmware; on Windows %LOCALAPPDATA%\ZQ417\firmware and
// %ProgramData%\ZQ417\firmware.
std::vector<std::filesystem::path> PastasFirmwareDoSistema();

struct ImagemCarregada {
  std::filesystem::path Arquivo;
  std::optional<ImagemFirmware> Imagem;  // empty when the image is unusable
  std::string Motivo;                    // why it is unusable, in the user's words
};

// What checking bytes against a catalogue row found: the length first, then the sum.
enum class FalhaImagem { Nenhuma, Tamanho, Soma };
struct ConferenciaImagem {
  FalhaImagem Falha = FalhaImagem::Nenhuma;
  std::uint16_t Soma = 0;  // the bytes' sum modulo 65536; computed only when the length is right
};

// Checks `dados` as the image of `modelo`: exactly Tamanho bytes whose sum is SomaFirmware.
// Pure: CarregaImagem reads the file and words the outcome.
ConferenciaImagem ConfereImagem(const ModeloImpressora& modelo,
                                std::span<const std::uint8_t> dados);

// Loads <code>.bin from the first of `pastas` that holds something of that name, and checks it.
// When none does, the reason names every folder searched.
ImagemCarregada CarregaImagem(const ModeloImpressora& modelo,
                              const std::vector<std::filesystem::path>& pastas);
inline ImagemCarregada CarregaImagem(const ModeloImpressora& modelo,
                                     const std::filesystem::path& pasta) {
  return CarregaImagem(modelo, std::vector<std::filesystem::path>{pasta});
}

}  // namespace zq417
