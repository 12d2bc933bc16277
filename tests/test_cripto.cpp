// SHA-256 against the published test vectors of the hash's standard, whole and in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/Sha256.h"

namespace zq417 {
namespace {

std::span<const std::uint8_t> Bytes(const std::string& texto) {
  return {reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()};
}

std::string Hex(const Sha256::Resumo& resumo) {
  std::string texto;
  char par[3];
  for (const std::uint8_t b : resumo) {
    std::snprintf(par, sizeof par, "%02x", b);
    texto += par;
  }
  return texto;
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
      // Around the block's end, where the padding changes shape (digests from sha256sum).
      {"55 bytes", std::string(55, 'x'),
       "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
      {"64 bytes", std::string(64, 'x'),
       "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
      {"119 bytes", std::string(119, 'x'),
       "000b48d4edf0fa7bee3c6236ecd2785baa5db4eeb8bb54341b029e0d9fa5fb0c"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(Sha256Hex(Bytes(c.mensagem)), c.resumo);
    // The same bytes in uneven pieces, across and along the 64-byte blocks (the long message in
    // pieces that are not a block's multiple only).
    for (const std::size_t pedaco : {1u, 3u, 63u, 64u, 65u, 1000u}) {
      if (c.mensagem.size() > 1000 && pedaco < 1000) continue;
      Sha256 sha;
      for (std::size_t i = 0; i < c.mensagem.size(); i += pedaco)
        sha.Acrescenta(Bytes(c.mensagem).subspan(i, std::min(pedaco, c.mensagem.size() - i)));
      EXPECT_EQ(Hex(sha.Conclui()), c.resumo) << "pedaços de " << pedaco;
    }
  }
}

}  // namespace
}  // namespace zq417
