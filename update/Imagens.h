// The firmware images the program can send, and where each comes from. In order of trust:
//  - a kit (update/Kits.h) signed with a key built into the program: the highest sequence among
//    the accepted kits that list a model decides for it;
//  - the image built into the program (cmake -DZQ417_FIRMWARE=DIR);
//  - a loose <code>.bin in a firmware folder, in a development build only (one built with neither
//    keys nor images), checked by length and sum alone and marked as not verified.
// Anywhere else a loose <code>.bin is used only when it is byte for byte the built-in image;
// otherwise it is refused and named. A refused kit or file never stops the built-in images.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Kits.h"
#include "common/Cripto.h"
#include "protocol/Catalogo.h"

namespace zq417 {

// Where the firmware images and kits are looked for, in this order: ZQ417_FIRMWARE_DIR when set;
// the folder "firmware" next to the executable (the portable and Windows layout); then the
// system's own (PastasFirmwareDoSistema).
std::vector<std::filesystem::path> PastasFirmware();
// The system's folders for the images of an installed program: on Linux
// $XDG_DATA_HOME/zq417/firmware (by default ~/.local/share/zq417/firmware) and
// /usr/share/zq417/firmware; on Windows %LOCALAPPDATA%\ZQ417\firmware and
// %ProgramData%\ZQ417\firmware.
std::vector<std::filesystem::path> PastasFirmwareDoSistema();
#ifndef _WIN32
// The package's folder, last of those: /usr/share/zq417/firmware, or in the tests' builds a folder
// of the build's own.
std::filesystem::path PastaFirmwareDoPacote();
#endif

// The images built into the program (cmake -DZQ417_FIRMWARE=DIR): the bytes of a model's image,
// empty when the program carries none for it. They lie in the executable as the system loaded it,
// and nothing touches them before a caller reads them: carrying images costs the start nothing.
std::span<const std::uint8_t> ImagemDoPrograma(std::int32_t codigo);

// What checking bytes against a catalogue row found: the length first, then the sum.
enum class FalhaImagem { Nenhuma, Tamanho, Soma };
struct ConferenciaImagem {
  FalhaImagem falha = FalhaImagem::Nenhuma;
  std::uint16_t soma = 0;  // the bytes' sum modulo 65536; computed only when the length is right
};
// Checks `dados` as the image of `modelo`: exactly Tamanho bytes whose sum is SomaFirmware.
ConferenciaImagem ConfereImagem(const ModeloImpressora& modelo,
                                std::span<const std::uint8_t> dados);

// A sum as the catalogue and every message write it: "0x" and four upper-case digits.
std::string Hex4(std::uint16_t valor);
// Why a file was refused for its length or its sum, in the words every refusal uses:
// "NOME com N bytes; esperado M bytes", "NOME com soma 0x1234; esperada 0xABCD".
std::string TamanhoErrado(const std::string& nome, std::uintmax_t achado, std::uintmax_t esperado);
std::string SomaErrada(const std::string& nome, std::uint16_t achada, std::uint16_t esperada);

// What the choice is made from.
struct FontesFirmware {
  std::vector<std::filesystem::path> pastas;  // the firmware folders, in their order
  // The images built in; null when none.
  std::span<const std::uint8_t> (*Embutidas)(std::int32_t codigo) = nullptr;
  std::vector<ChavePublica> chaves;  // the keys a kit's signature must verify under
  // Built with neither keys nor images: a loose image is taken on its length and sum.
  bool desenvolvimento = false;
  // zq417 update --allow-older: a kit's image older than the built-in one is sent all the same.
  bool permiteAntiga = false;
};
// The program's own: PastasFirmware(), its images, its keys; a development build when it carries
// neither keys nor images.
FontesFirmware FontesDoPrograma();

enum class OrigemFirmware { Nenhuma, Kit, Embutida, Pasta };
// As the JSON output names it: "kit", "embedded", "folder"; empty for none.
std::string_view NomeDaOrigem(OrigemFirmware origem);

// The image a model would be sent, and where it comes from.
struct FirmwareEscolhido {
  const ModeloImpressora* modelo = nullptr;
  OrigemFirmware origem = OrigemFirmware::Nenhuma;
  std::string versao;  // of the image that will be sent; the catalogue's when there is none
  std::string data;
  std::shared_ptr<const ImagemFirmware> imagem;  // null: no usable image
  std::string sha256;
  std::filesystem::path arquivo;  // the file it was read from; empty when built in
  // From a kit: its folder, its sequence and the print of the key it verified under.
  std::filesystem::path kit;
  std::int64_t sequencia = 0;
  std::string chave;
  std::string motivo;  // no image: why, in the user's words
  // A kit's image older than the built-in one, set aside: what the user is told.
  std::string aviso;
};

// A kit, a loose image or a firmware folder refused, with the reason.
struct Recusa {
  enum class Tipo {
    Kit,     // a kit's folder
    Imagem,  // a loose image
    Pasta,   // a folder where kits and images are looked for, which could not be read
  };
  std::filesystem::path caminho;
  Tipo tipo = Tipo::Kit;
  std::string motivo;
  // "kit PASTA recusado: MOTIVO", "imagem ARQUIVO recusada: MOTIVO", "pasta PASTA recusada:
  // MOTIVO"; the path escaped as a message shows it.
  std::string Texto() const;
};

// Everything the program can send now: one row per catalogue model, in its order, and what was
// refused. Chosen once and then used for both the offer and the transfer, so that the image
// offered is the image sent.
struct FirmwareDisponivel {
  std::vector<FirmwareEscolhido> modelos;
  std::vector<Recusa> recusas;
  const FirmwareEscolhido* De(std::int32_t codigo) const;
  // The version and date each model is offered: those of its image.
  OfertaFirmware Oferta() const;
};

FirmwareDisponivel EscolheFirmware(const FontesFirmware& fontes);

}  // namespace zq417
