// The system's cryptography as the updater uses it: SHA-256 against the published test vectors of
// the hash's standard, and public keys refused unless they are ECDSA P-256 in PEM. The signatures
// themselves are tried with keys and kits openssl makes (test_kits.cpp, and the Windows program
// under Wine in test_wine.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Cripto.h"

namespace zq417 {
namespace {

std::span<const std::uint8_t> Bytes(const std::string& texto) {
  return {reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()};
}

TEST(Sha256, VetoresPublicados) {
  const struct {
    const char* nome;
    std::string mensagem;
    const char* resumo;
  } casos[] = {
      // The standard's examples: one block, two blocks (the padding spills over at 56 bytes), the
      // 896-bit message and a million 'a'.
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"896 bits",
       "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmn"
       "opqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {"um milhão de a", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"vazia", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"64 bytes", std::string(64, 'x'),
       "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(Sha256Hex(Bytes(c.mensagem)), c.resumo);
  }
}

// Only an ECDSA P-256 public key in PEM is a key of the maker: anything else is refused with the
// reason, never taken for a key that verifies nothing.
TEST(ChavePublica, SoP256EmPem) {
  // A P-384 public key (openssl ecparam -name secp384r1 -genkey | openssl ec -pubout): a real key
  // of another curve.
  const std::string p384 =
      "-----BEGIN PUBLIC KEY-----\n"
      "MHYwEAYHKoZIzj0CAQYFK4EEACIDYgAExMaHWrm+4dAeso4WXtl3WSNdQArvBQWE\n"
      "4AxwuOs+xq7ykDvnRXEcm/+ombdzHeDS9j3qqNHNwqK9UmVpuDLDLenIJn7Zlo+1\n"
      "Q4z53lRvs83rUImUv09vmIDpE3GWCsJq\n"
      "-----END PUBLIC KEY-----\n";
  const struct {
    const char* nome;
    std::string texto;
    const char* motivo;
  } casos[] = {
      {"vazio", "", "não é uma chave pública em PEM"},
      {"texto qualquer", "chave", "não é uma chave pública em PEM"},
      {"PEM sem chave dentro", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n",
       "não é uma chave pública em PEM"},
      {"outra curva", p384, "não é uma chave ECDSA P-256"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string motivo;
    EXPECT_FALSE(ChavePublica::DoPem(c.texto, &motivo));
    EXPECT_EQ(motivo, c.motivo);
  }
}

}  // namespace
}  // namespace zq417
