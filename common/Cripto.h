// The cryptography the updater needs, from the system's maintained libraries and never written
// here: SHA-256 of images and kits, and the check of a kit's ECDSA P-256 signature against the
// maker's public keys. One file per system: OpenSSL's libcrypto on Linux (CriptoLinux.cpp), CNG on
// Windows (CriptoWin32.cpp), which every Windows has and a static program needs nothing extra for.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zq417 {

using ResumoSha256 = std::array<std::uint8_t, 32>;

ResumoSha256 Sha256(std::span<const std::uint8_t> dados);
// Lowercase hexadecimal, two digits a byte.
inline std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char Digitos[] = "0123456789abcdef";
  std::string texto;
  texto.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    texto += Digitos[b >> 4];
    texto += Digitos[b & 0x0F];
  }
  return texto;
}
// The digest in lowercase hexadecimal, 64 characters, as sha256sum prints it.
inline std::string Sha256Hex(std::span<const std::uint8_t> dados) {
  return Hex(Sha256(dados));
}

// A public key of the firmware's maker: ECDSA on the P-256 curve. Copies share the system's key.
class ChavePublica {
 public:
  // From a public key in PEM ("-----BEGIN PUBLIC KEY-----", as `openssl ec -pubout` writes it).
  // Nothing when the text is no such key, and then `motivo` says why.
  static std::optional<ChavePublica> DoPem(std::string_view pem, std::string* motivo = nullptr);

  // Whether `assinatura` is this key's signature of the SHA-256 of `dados`, in the DER form that
  // `openssl dgst -sha256 -sign` writes.
  bool Verifica(std::span<const std::uint8_t> dados,
                std::span<const std::uint8_t> assinatura) const;

  // The SHA-256 of the key's DER form (its SubjectPublicKeyInfo) in hexadecimal: what
  // `openssl pkey -pubin -outform DER | sha256sum` prints, so that a key can be told by its print.
  const std::string& Impressao() const { return impressao_; }

 private:
  struct Sistema;  // the system's handle on the key, freed with the last copy
  std::shared_ptr<const Sistema> sistema_;
  std::string impressao_;
};

}  // namespace zq417
