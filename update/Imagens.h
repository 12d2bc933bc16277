// Loading the firmware images: one file <code>.bin per model in a firmware folder, or the image
// built into the program. An image is usable only when its length and its sum are the catalogue's.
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

// The images built into the program (cmake -DZQ417_FIRMWARE=DIR): the bytes of a model's image,
// empty when the program carries none for it. They lie in the executable as the system loaded it,
// and nothing touches them before a caller reads them: carrying images costs the start nothing.
std::span<const std::uint8_t> ImagemDoPrograma(std::int32_t codigo);

// One place an image is looked for: a folder that may hold <code>.bin or, when Embutidas is set,
// the images built into a program (ImagemDoPrograma for this one).
struct OrigemImagem {
  std::filesystem::path pasta;
  std::span<const std::uint8_t> (*Embutidas)(std::int32_t codigo) = nullptr;
};
std::vector<OrigemImagem> OrigensDasPastas(const std::vector<std::filesystem::path>& pastas);
// Where the program looks for an image, in this order: the folders of PastasFirmware(), then the
// image built into it. A folder comes first so that a newer image can be brought without a new
// program.
std::vector<OrigemImagem> OrigensImagem();

struct ImagemCarregada {
  std::filesystem::path arquivo;         // the file it was taken from; empty for none or built in
  bool embutida = false;                 // taken from the images built into the program
  std::optional<ImagemFirmware> imagem;  // empty when the image is unusable
  std::string motivo;                    // why it is unusable, in the user's words
};

// What checking bytes against a catalogue row found: the length first, then the sum.
enum class FalhaImagem { Nenhuma, Tamanho, Soma };
struct ConferenciaImagem {
  FalhaImagem falha = FalhaImagem::Nenhuma;
  std::uint16_t soma = 0;  // the bytes' sum modulo 65536; computed only when the length is right
};

// Checks `dados` as the image of `modelo`: exactly Tamanho bytes whose sum is SomaFirmware.
// Pure: CarregaImagem reads the file and words the outcome.
ConferenciaImagem ConfereImagem(const ModeloImpressora& modelo,
                                std::span<const std::uint8_t> dados);

// Loads the model's image from the first of `origens` that holds one, and checks it: the first
// folder with something named <code>.bin decides, and a wrong file there is refused, not passed
// over for one further on. When no origin holds it, the reason names every folder searched.
ImagemCarregada CarregaImagem(const ModeloImpressora& modelo,
                              const std::vector<OrigemImagem>& origens);
inline ImagemCarregada CarregaImagem(const ModeloImpressora& modelo,
                                     const std::vector<std::filesystem::path>& pastas) {
  return CarregaImagem(modelo, OrigensDasPastas(pastas));
}
inline ImagemCarregada CarregaImagem(const ModeloImpressora& modelo,
                                     const std::filesystem::path& pasta) {
  return CarregaImagem(modelo, std::vector<std::filesystem::path>{pasta});
}

}  // namespace zq417
