// SHA-256 and ECDSA P-256 signatures through CNG (bcrypt), with crypt32 reading the DER forms: a
// PEM key becomes a SubjectPublicKeyInfo and then a CNG key (CryptImportPublicKeyInfoEx2), and the
// signature's DER becomes the r and s that BCryptVerifySignature takes, one after the other.
// Measured under Wine 8.0 too: every call used here works there as on Windows.
#include <windows.h>
// After windows.h.
#include <bcrypt.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Cripto.h"

namespace zq417 {

namespace {

// The curve's parameters in the key's DER: the object identifier of P-256 (1.2.840.10045.3.1.7).
constexpr std::uint8_t OidP256[] = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
constexpr std::size_t TamCoordenada = 32;  // r and s of a P-256 signature, bytes each

// What crypt32 allocated for a decoded object, freed on the way out.
template <typename T>
struct Decodificado {
  T* valor = nullptr;
  ~Decodificado() { LocalFree(valor); }
};

// A provider opened once for the whole run: CNG allows one to be used from any thread.
BCRYPT_ALG_HANDLE ProvedorSha256() {
  static const BCRYPT_ALG_HANDLE provedor = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    return BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0 ? h : nullptr;
  }();
  return provedor;
}

// An unsigned number as crypt32 decodes it (little-endian, its high zero bytes possibly kept or
// dropped), written big-endian in exactly TamCoordenada bytes at `destino`. False when it does
// not fit.
bool CoordenadaBigEndian(const CRYPT_UINT_BLOB& numero, std::uint8_t* destino) {
  std::size_t tamanho = numero.cbData;
  while (tamanho > 0 && numero.pbData[tamanho - 1] == 0) --tamanho;
  if (tamanho > TamCoordenada) return false;
  std::fill_n(destino, TamCoordenada, std::uint8_t{0});
  for (std::size_t i = 0; i < tamanho; ++i) destino[TamCoordenada - 1 - i] = numero.pbData[i];
  return true;
}

}  // namespace

struct ChavePublica::Sistema {
  explicit Sistema(BCRYPT_KEY_HANDLE k) : chave(k) {}
  ~Sistema() { BCryptDestroyKey(chave); }
  Sistema(const Sistema&) = delete;
  Sistema& operator=(const Sistema&) = delete;
  BCRYPT_KEY_HANDLE chave;
};

ResumoSha256 Sha256(std::span<const std::uint8_t> dados) {
  ResumoSha256 resumo{};
  // Only a system without SHA-256 makes it fail, and then the digest is all zeros: no image or kit
  // lists that. The data goes in pieces a ULONG can count.
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!ProvedorSha256() ||
      BCryptCreateHash(ProvedorSha256(), &hash, nullptr, 0, nullptr, 0, 0) != 0)
    return resumo;
  constexpr std::size_t Pedaco = 1u << 30;
  for (std::size_t i = 0; i < dados.size(); i += Pedaco) {
    const std::size_t n = std::min(Pedaco, dados.size() - i);
    BCryptHashData(hash, const_cast<PUCHAR>(dados.data() + i), static_cast<ULONG>(n), 0);
  }
  BCryptFinishHash(hash, resumo.data(), static_cast<ULONG>(resumo.size()), 0);
  BCryptDestroyHash(hash);
  return resumo;
}

std::optional<ChavePublica> ChavePublica::DoPem(std::string_view pem, std::string* motivo) {
  const auto falha = [motivo](const char* texto) -> std::optional<ChavePublica> {
    if (motivo) *motivo = texto;
    return std::nullopt;
  };
  DWORD tamanho = 0;
  if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            nullptr, &tamanho, nullptr, nullptr))
    return falha("não é uma chave pública em PEM");
  std::vector<BYTE> der(tamanho);
  if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            der.data(), &tamanho, nullptr, nullptr))
    return falha("não é uma chave pública em PEM");
  der.resize(tamanho);
  Decodificado<CERT_PUBLIC_KEY_INFO> info;
  DWORD tamanhoInfo = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, der.data(), tamanho,
                           CRYPT_DECODE_ALLOC_FLAG, nullptr, &info.valor, &tamanhoInfo))
    return falha("não é uma chave pública em PEM");
  const CRYPT_OBJID_BLOB& curva = info.valor->Algorithm.Parameters;
  if (std::strcmp(info.valor->Algorithm.pszObjId, szOID_ECC_PUBLIC_KEY) != 0 ||
      curva.cbData != sizeof OidP256 || std::memcmp(curva.pbData, OidP256, sizeof OidP256) != 0)
    return falha("não é uma chave ECDSA P-256");
  BCRYPT_KEY_HANDLE handle = nullptr;
  if (!CryptImportPublicKeyInfoEx2(X509_ASN_ENCODING, info.valor, 0, nullptr, &handle))
    return falha("a chave não pôde ser importada pelo sistema");
  ChavePublica chave;
  chave.sistema_ = std::make_shared<const Sistema>(handle);
  chave.impressao_ = Sha256Hex(der);
  return chave;
}

bool ChavePublica::Verifica(std::span<const std::uint8_t> dados,
                            std::span<const std::uint8_t> assinatura) const {
  Decodificado<CERT_ECC_SIGNATURE> decodificada;
  DWORD tamanho = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ECC_SIGNATURE, assinatura.data(),
                           static_cast<DWORD>(assinatura.size()), CRYPT_DECODE_ALLOC_FLAG, nullptr,
                           &decodificada.valor, &tamanho))
    return false;
  std::uint8_t rs[2 * TamCoordenada];
  if (!CoordenadaBigEndian(decodificada.valor->r, rs) ||
      !CoordenadaBigEndian(decodificada.valor->s, rs + TamCoordenada))
    return false;
  ResumoSha256 resumo = Sha256(dados);
  return BCryptVerifySignature(sistema_->chave, nullptr, resumo.data(),
                               static_cast<ULONG>(resumo.size()), rs, sizeof rs, 0) == 0;
}

}  // namespace zq417
