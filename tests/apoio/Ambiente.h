// Environment variables and folders of a test's own, the same on Linux and under Windows.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#ifdef _WIN32
#include <process.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/Caminhos.h"

namespace zq417::teste {

#ifdef _WIN32
// Windows has no FIFOs and no /dev/null to link to: those cases are Linux's.
inline bool CriaFifo(const std::filesystem::path&) {
  return false;
}
inline bool LigaAoNulo(const std::filesystem::path&) {
  return false;
}
inline void DefineAmbiente(const std::string& nome, const std::filesystem::path& valor) {
  ::_wputenv_s(CaminhoDeTexto(nome).wstring().c_str(), valor.wstring().c_str());
}
inline void RemoveAmbiente(const std::string& nome) {
  ::_wputenv_s(CaminhoDeTexto(nome).wstring().c_str(), L"");
}
inline long IdDoProcesso() {
  return ::_getpid();
}
#else
inline bool CriaFifo(const std::filesystem::path& caminho) {
  return ::mkfifo(caminho.c_str(), 0600) == 0;
}
inline bool LigaAoNulo(const std::filesystem::path& caminho) {
  std::filesystem::create_symlink("/dev/null", caminho);
  return true;
}
inline void DefineAmbiente(const std::string& nome, const std::filesystem::path& valor) {
  ::setenv(nome.c_str(), valor.c_str(), 1);
}
inline void RemoveAmbiente(const std::string& nome) {
  ::unsetenv(nome.c_str());
}
inline long IdDoProcesso() {
  return ::getpid();
}
#endif

// A folder under the system's temporary folder named after the running test and its process (the
// same test may run at once from two build folders), created empty.
inline std::filesystem::path PastaDoTeste(const std::string& prefixo) {
  const auto* teste = ::testing::UnitTest::GetInstance();
  const auto pasta =
      std::filesystem::temp_directory_path() /
      (prefixo + "-" + std::to_string(IdDoProcesso()) + "-" +
       teste->current_test_info()->test_suite_name() + "-" + teste->current_test_info()->name());
  std::filesystem::remove_all(pasta);
  std::filesystem::create_directories(pasta);
  return pasta;
}

inline std::vector<std::uint8_t> LeBytes(const std::filesystem::path& arquivo) {
  std::ifstream f(arquivo, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

inline void GravaBytes(const std::filesystem::path& arquivo, const std::vector<std::uint8_t>& b) {
  std::filesystem::create_directories(arquivo.parent_path());
  std::ofstream(arquivo, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace zq417::teste
