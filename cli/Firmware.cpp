#include "Firmware.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CodigosSaida.h"
#include "common/Caminhos.h"
#include "common/Sha256.h"
#include "protocol/Catalogo.h"
#include "update/Historico.h"
#include "update/Imagens.h"
#include "update/Textos.h"

namespace zq417::cli {

namespace {

std::string Hex4(std::uint16_t valor) {
  char texto[8];
  std::snprintf(texto, sizeof texto, "0x%04X", valor);
  return texto;
}

}  // namespace

int Firmware(bool json) {
  // The very origins a transfer takes its image from, in their order.
  const std::vector<OrigemImagem> origens = OrigensImagem();
  nlohmann::ordered_json procuradas = nlohmann::ordered_json::array();
  for (const auto& origem : origens)
    if (!origem.Embutidas) procuradas.push_back(TextoDoCaminho(origem.pasta));

  int utilizaveis = 0;
  for (const ModeloImpressora& modelo : CatalogoFirmware) {
    const ImagemCarregada carga = CarregaImagem(modelo, origens);
    const bool achada = carga.embutida || !carga.arquivo.empty();
    nlohmann::ordered_json linha{{"schema", VersaoEsquema},
                                 {"code", modelo.Codigo},
                                 {"model", std::string(modelo.Nome)},
                                 {"version", std::string(modelo.Versao)},
                                 {"date", std::string(modelo.DataVersao)},
                                 {"usable", carga.imagem.has_value()},
                                 {"source", nullptr}};
    if (achada) linha["source"] = carga.embutida ? "embedded" : "folder";
    if (!carga.arquivo.empty()) {
      linha["folder"] = TextoDoCaminho(carga.arquivo.parent_path());
      linha["file"] = TextoDoCaminho(carga.arquivo);
    }
    if (carga.imagem) {
      ++utilizaveis;
      linha["length"] = carga.imagem->Tamanho();
      linha["sum"] = Hex4(SomaBytes(carga.imagem->Dados));
      linha["sha256"] = Sha256Hex(carga.imagem->Dados);
    } else {
      linha["error"] = carga.motivo;
      if (!achada) linha["searched"] = procuradas;
    }

    if (json) {
      std::printf("%s\n", linha.dump().c_str());
      continue;
    }
    std::printf("%s (%d): oferece %s\n", std::string(modelo.Nome).c_str(), modelo.Codigo,
                VersaoOferecida(modelo).c_str());
    if (achada)
      std::printf("  origem:  %s\n", carga.embutida
                                         ? "embutida"
                                         : ("pasta " + linha["folder"].get<std::string>()).c_str());
    if (carga.imagem) {
      std::printf("  tamanho: %u bytes, soma %s (conferidos com o catálogo)\n",
                  static_cast<unsigned>(carga.imagem->Tamanho()),
                  linha["sum"].get<std::string>().c_str());
      std::printf("  SHA-256: %s\n", linha["sha256"].get<std::string>().c_str());
    } else {
      std::printf("  sem imagem utilizável: %s%s\n", carga.motivo.c_str(),
                  achada ? "" : "; nenhuma embutida no programa");
    }
  }
  if (!json)
    std::printf("Modelos com imagem utilizável: %d de %zu.\n", utilizaveis,
                CatalogoFirmware.size());
  return utilizaveis == static_cast<int>(CatalogoFirmware.size()) ? SaidaSucesso : SaidaImagem;
}

}  // namespace zq417::cli
