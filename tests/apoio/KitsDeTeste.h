// Keys and kits of a test's own, made with openssl through the maker's tool (scripts/kit.sh), so
// that the tests sign kits the way the maker does. Linux only: it runs programs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Ambiente.h"
#include "Processo.h"

namespace zq417::teste {

// Runs a command to its end; a failure fails the test, with what it said.
inline void Executa(const std::vector<std::string>& argumentos) {
  Processo p(argumentos);
  const int codigo = p.Espera(std::chrono::seconds(60));
  ASSERT_EQ(codigo, 0) << argumentos[0] << " " << argumentos[1] << ": " << p.Erros();
}

inline std::string FerramentaKit() {
  return std::string(ZQ417_FONTE_DIR) + "/scripts/kit.sh";
}

// A key pair: PASTA/NOME.pem (private) and PASTA/NOME.pub.pem (public).
struct ChaveDeTeste {
  std::filesystem::path privada, publica;
  std::string Pem() const {
    std::ifstream f(publica);
    return {std::istreambuf_iterator<char>(f), {}};
  }
};
inline ChaveDeTeste NovaChave(const std::filesystem::path& pasta, const std::string& nome) {
  std::filesystem::create_directories(pasta);
  ChaveDeTeste chave{pasta / (nome + ".pem"), pasta / (nome + ".pub.pem")};
  Executa({FerramentaKit(), "chave", chave.privada.string(), chave.publica.string()});
  return chave;
}

// A kit in `pasta` of `imagens` (files named <code>.bin), signed with `chave`.
inline void FazKit(const std::filesystem::path& pasta, const std::filesystem::path& chave,
                   int sequencia, const std::string& versao, const std::string& data,
                   const std::vector<std::filesystem::path>& imagens) {
  std::vector<std::string> args{
      FerramentaKit(), "cria", "--key",  chave.string(), "--sequence",  std::to_string(sequencia),
      "--version",     versao, "--date", data,           pasta.string()};
  for (const auto& i : imagens) args.push_back(i.string());
  Executa(args);
}

// Signs kit.json again, as the maker would after editing it.
inline void AssinaDeNovo(const std::filesystem::path& pasta, const std::filesystem::path& chave) {
  Executa({"/usr/bin/openssl", "dgst", "-sha256", "-sign", chave.string(), "-out",
           (pasta / "kit.json.sig").string(), (pasta / "kit.json").string()});
}

}  // namespace zq417::teste
