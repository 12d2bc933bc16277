// Firmware kits: how a new firmware release reaches the updater without a new program. A kit is a
// folder holding kit.json, its signature kit.json.sig and the images kit.json lists. The maker
// signs kit.json with `openssl dgst -sha256 -sign`; kit.json gives each image's model, version,
// date, file, length, sum and SHA-256. A kit is accepted whole or refused whole, before any byte
// reaches a printer: its signature verifies under one of the keys built into the program, kit.json
// is well formed, and every image is a regular file with exactly its listed length, sum and
// SHA-256. The bytes checked are the bytes sent: an image is read once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/Cripto.h"
#include "protocol/Catalogo.h"

namespace zq417 {

inline constexpr std::string_view ArquivoKit = "kit.json";
inline constexpr std::string_view AssinaturaKit = "kit.json.sig";
// The only format of kit.json this program knows ("kit": 1).
inline constexpr int FormatoKit = 1;
// kit.json lists a few images: anything larger is no kit.
inline constexpr std::uintmax_t TamanhoMaximoKit = 64 * 1024;
// A DER ECDSA P-256 signature takes at most 72 bytes.
inline constexpr std::uintmax_t TamanhoMaximoAssinatura = 1024;
// kit.json nests three levels: the kit, its images, an image. Far deeper is no kit.
inline constexpr std::size_t ProfundidadeMaximaKit = 16;

// The maker's public keys built into this program (cmake -DZQ417_KIT_KEYS=...), as PEM texts;
// none in a program built without them. Written by the build (update/ChavesDoPrograma.cpp.in).
std::span<const std::string_view> ChavesDoPrograma();
// Keys from their PEM texts; a text that is no P-256 public key is left out (the build checked
// the programs' own).
std::vector<ChavePublica> LeChaves(std::span<const std::string_view> pems);

struct ImagemDoKit {
  std::int32_t codigo = 0;
  std::string versao;  // nn.nn.nn
  std::string data;    // dd/mm/yyyy
  std::filesystem::path arquivo;
  std::string sha256;
  std::shared_ptr<const ImagemFirmware> imagem;  // the bytes checked: the ones sent
};

struct Kit {
  std::filesystem::path pasta;
  std::int64_t sequencia = 0;  // raised by the maker with every kit: the highest wins
  std::string chave;           // the print (SHA-256) of the key its signature verified under
  std::vector<ImagemDoKit> imagens;
};

// A kit checked: the kit, or why it is refused (in the user's words, without the folder).
struct ConferenciaKit {
  std::optional<Kit> kit;
  std::string motivo;
};

// Checks the kit in `pasta` against `chaves`, the keys the caller trusts (a program passes its own,
// LeChaves(ChavesDoPrograma())). Nothing is trusted before the signature verifies.
ConferenciaKit ConfereKit(const std::filesystem::path& pasta, std::span<const ChavePublica> chaves);

// What ConfereKit does once the signature of `texto`, kit.json's exact bytes, has verified under
// the key whose print is `chave`: kit.json read and every image it lists read from `pasta` and
// checked. Apart so that kit.json's reading can be tried on any bytes without a signature; never
// to be called on bytes whose signature did not verify.
ConferenciaKit InterpretaKit(const std::filesystem::path& pasta,
                             std::span<const std::uint8_t> texto, const std::string& chave);

// A folder where kits are looked for that could not be looked into, and why, in the user's words.
struct PastaIlegivel {
  std::filesystem::path pasta;
  std::string motivo;
};

// Where kits are looked for: each of `pastas` that holds kit.json, and each subfolder of one that
// holds kit.json, the subfolders in the order of their names; the folders in their order. A folder
// that is missing holds none; one that exists but cannot be read (no permission, a name too long)
// goes to `ilegiveis`, when given: a kit in it would otherwise be passed over in silence.
std::vector<std::filesystem::path> PastasDeKits(const std::vector<std::filesystem::path>& pastas,
                                                std::vector<PastaIlegivel>* ilegiveis = nullptr);

// Kits accepted apart that disagree: two of the same sequence that bring different images, or the
// same image under different versions, for a model. The sequence says which kit is newer, and
// here it cannot: each of these kits is named, with the other, and none of them is to be used.
// Kits with the same sequence and the same images (a copy) agree.
struct ConflitoDeKits {
  std::size_t kit = 0;    // its place in the list given
  std::size_t outro = 0;  // a kit it disagrees with
  std::int32_t codigo = 0;
};
std::vector<ConflitoDeKits> KitsEmConflito(const std::vector<Kit>& kits);

}  // namespace zq417
