// The command line's JSON against its schema (docs/zq417.schema.json), checked by a maintained
// validator (python3-jsonschema, through tests/valida_esquema.py).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tests/apoio/Processo.h"

namespace zq417::teste {

// Each object must be valid as its definition of the schema (a name starting with '!': must not
// be). `lista`: where the objects are written for the validator. Fails the test with the
// validator's words.
inline void ValidaNoEsquema(const std::vector<std::pair<std::string, nlohmann::json>>& objetos,
                            const std::filesystem::path& lista) {
  {
    std::ofstream arquivo(lista, std::ios::binary);
    for (const auto& [definicao, objeto] : objetos)
      arquivo << definicao << '\t' << objeto.dump() << '\n';
  }
  Processo python({"/usr/bin/python3", std::string(ZQ417_FONTE_DIR) + "/tests/valida_esquema.py",
                   std::string(ZQ417_FONTE_DIR) + "/docs/zq417.schema.json", lista.string()});
  EXPECT_EQ(python.Espera(std::chrono::seconds(60)), 0) << python.Saida() << python.Erros();
  EXPECT_NE(python.Saida().find(std::to_string(objetos.size()) + " objects, 0 faults"),
            std::string::npos)
      << python.Saida();
}

}  // namespace zq417::teste
