// SHA-256 and ECDSA P-256 signatures through OpenSSL's libcrypto (EVP).
#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>
#include <vector>

#include "Cripto.h"

namespace zq417 {

// Owns the OpenSSL key and frees it once. Copying is deleted because two copies would free the
// same pointer.
struct ChavePublica::Sistema {
  explicit Sistema(EVP_PKEY* k) : chave(k) {}
  ~Sistema() { EVP_PKEY_free(chave); }
  Sistema(const Sistema&) = delete;
  Sistema& operator=(const Sistema&) = delete;
  EVP_PKEY* chave;
};

ResumoSha256 Sha256(std::span<const std::uint8_t> dados) {
  ResumoSha256 resumo{};
  unsigned int tamanho = 0;
  // Only an allocation failure makes it fail, and then the digest is all zeros: no image or kit
  // lists that.
  EVP_Digest(dados.data(), dados.size(), resumo.data(), &tamanho, EVP_sha256(), nullptr);
  return resumo;
}

std::optional<ChavePublica> ChavePublica::DoPem(std::string_view pem, std::string* motivo) {
  const auto falha = [motivo](const char* texto) -> std::optional<ChavePublica> {
    if (motivo) *motivo = texto;
    return std::nullopt;
  };
  // The BIO reads the caller's bytes in place and by length: pem needs no terminating zero, but
  // must stay alive until the key is read.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return falha("sem memória para ler a chave");
  EVP_PKEY* lida = PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
  if (!lida) return falha("não é uma chave pública em PEM");
  // Ownership is taken at once, so that each refusal below also frees the key.
  auto sistema = std::make_shared<const Sistema>(lida);
  char curva[64] = {};
  std::size_t tamanhoCurva = 0;
  // The key type is tested first, since an RSA key has no group name to ask for. prime256v1 is
  // OpenSSL's name for P-256.
  if (EVP_PKEY_get_base_id(lida) != EVP_PKEY_EC ||
      !EVP_PKEY_get_utf8_string_param(lida, OSSL_PKEY_PARAM_GROUP_NAME, curva, sizeof curva,
                                      &tamanhoCurva) ||
      std::strcmp(curva, "prime256v1") != 0)
    return falha("não é uma chave ECDSA P-256");
  // Given a null pointer, i2d_PUBKEY allocates the buffer itself; it has to be released with
  // OPENSSL_free once hashed.
  unsigned char* der = nullptr;
  const int tamanhoDer = i2d_PUBKEY(lida, &der);
  if (tamanhoDer <= 0) return falha("a chave não pôde ser codificada");
  ChavePublica chave;
  // The fingerprint covers the re-encoded DER, not the PEM text, so different line breaks in the
  // PEM leave it unchanged.
  chave.impressao_ = Sha256Hex({der, static_cast<std::size_t>(tamanhoDer)});
  OPENSSL_free(der);
  chave.sistema_ = std::move(sistema);
  return chave;
}

// Hashes dados with SHA-256 and checks the DER signature in one call. Needs the sistema_ that a
// successful DoPem sets.
bool ChavePublica::Verifica(std::span<const std::uint8_t> dados,
                            std::span<const std::uint8_t> assinatura) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> contexto(EVP_MD_CTX_new(),
                                                                   EVP_MD_CTX_free);
  if (!contexto ||
      EVP_DigestVerifyInit(contexto.get(), nullptr, EVP_sha256(), nullptr, sistema_->chave) != 1)
    return false;
  // 1 is a good signature; 0 a wrong one, below 0 one that is not even DER: both refused.
  return EVP_DigestVerify(contexto.get(), assinatura.data(), assinatura.size(), dados.data(),
                          dados.size()) == 1;
}

}  // namespace zq417
