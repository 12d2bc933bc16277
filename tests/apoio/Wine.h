// Driving the Windows programs under Wine from the Linux side: running them, the registry's serial
// device map, COM5 as the emulator's pseudo-terminal, and a copy of zq417.exe in a folder named
// with accents with its firmware beside it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Processo.h"
#include "protocol/Catalogo.h"
#include "tests/standin/ImagensSubstitutas.h"

namespace zq417::teste {

namespace fs = std::filesystem;

inline constexpr const char* Wine = "/usr/lib/wine/wine64";
inline constexpr const char* MapaSerial = "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM";

inline std::string ProgramaWindows(const std::string& nome) {
  return std::string(ZQ417_BIN_WINDOWS) + "/" + nome;
}

// A Windows program's text output with its lines ended as on Linux.
inline std::string SemCr(std::string texto) {
  std::erase(texto, '\r');
  return texto;
}

struct Resultado {
  int codigo;
  std::string saida, erros;  // lines end with \n
};

// Runs a Windows program under Wine and waits for it; the wait is a hang guard.
inline Resultado RodaWine(std::vector<std::string> argumentos,
                          std::chrono::milliseconds limite = std::chrono::seconds(120)) {
  argumentos.insert(argumentos.begin(), Wine);
  Processo p(argumentos);
  const int codigo = p.Espera(limite);
  return {codigo, SemCr(p.Saida()), SemCr(p.Erros())};
}

// A Linux path as Windows programs under Wine see it.
inline std::string CaminhoWine(const fs::path& caminho) {
  std::string texto = "Z:" + caminho.string();
  std::replace(texto.begin(), texto.end(), '/', '\\');
  return texto;
}

// A test of the Windows programs under Wine: the prefix of the run, a folder of the test's own,
// and COM5 linked again to nothing at the end.
class NoWine : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* prefixo = std::getenv("WINEPREFIX");
    ASSERT_NE(prefixo, nullptr) << "the Windows tests run in a Wine prefix of their own";
    prefixo_ = prefixo;
    pasta_ = fs::temp_directory_path() /
             ("zq417-wine-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(pasta_);
    fs::create_directories(pasta_);
  }
  void TearDown() override {
    fs::remove(prefixo_ / "dosdevices" / "com5");
    fs::remove_all(pasta_);
  }

  // The serial device map holds these values, in this order of enumeration (Wine enumerates by
  // name), and nothing else.
  void Mapa(const std::vector<std::pair<std::string, std::string>>& valores) {
    ASSERT_EQ(RodaWine({"reg", "delete", MapaSerial, "/va", "/f"}).codigo, 0);
    if (valores.empty()) return;
    // All values in one import: a file in the registry editor's format, backslashes doubled.
    const auto escapa = [](const std::string& t) {
      std::string e;
      for (const char c : t) e += c == '\\' ? std::string("\\\\") : std::string(1, c);
      return e;
    };
    std::ofstream arquivo(pasta_ / "mapa.reg", std::ios::binary);
    arquivo << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\r\n";
    for (const auto& [nome, dados] : valores)
      arquivo << '"' << escapa(nome) << "\"=\"" << escapa(dados) << "\"\r\n";
    arquivo.close();
    ASSERT_EQ(RodaWine({"reg", "import", CaminhoWine(pasta_ / "mapa.reg")}).codigo, 0);
  }
  // COM5 is the emulated printer's pseudo-terminal.
  void LigaCom5() {
    const fs::path link = prefixo_ / "dosdevices" / "com5";
    fs::remove(link);
    fs::create_symlink(fs::read_symlink(pasta_ / "porta"), link);
  }
  // zq417.exe in a folder named with accents, its firmware folder beside it: the program itself,
  // or the test build paced at a tenth on the network (zq417-ritmo-curto.exe) under its name.
  std::string InstalaComAcentos(const std::string& programa = "zq417.exe") {
    const fs::path pasta = pasta_ / "Usuários" / "técnico" / "Atualização";
    fs::create_directories(pasta);
    fs::copy_file(ProgramaWindows(programa), pasta / "zq417.exe");
    teste::GravaImagensSubstitutas(pasta / "firmware");
    return (pasta / "zq417.exe").string();
  }
  static bool ImagemCerta(const std::vector<std::uint8_t>& recebida) {
    const auto certa = teste::GeraImagemSubstituta(*ModeloPorCodigo(20001));
    return recebida.size() == 225u * 1024 &&
           std::equal(certa.begin(), certa.end(), recebida.begin()) &&
           std::all_of(recebida.begin() + static_cast<long>(certa.size()), recebida.end(),
                       [](std::uint8_t b) { return b == 0; });
  }

  fs::path prefixo_;
  fs::path pasta_;
};

}  // namespace zq417::teste
