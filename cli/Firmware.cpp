/*
 * Prints, for each model in the firmware choice, what would be sent and where it comes from, then
 * each kit or image refused. The choice is made once, up front, and the rest only reads it. Two
 * separate renderings, one for JSON and one for the terminal, describe the same data, so a field
 * added to one does not appear in the other. The subcommand at the end holds the flag that the
 * parser fills in, and passes it on when run.
 */
#include "Firmware.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Comando.h"
#include "common/Caminhos.h"
#include "protocol/Catalogo.h"
#include "update/Desfechos.h"
#include "update/Historico.h"
#include "update/Imagens.h"
#include "update/Textos.h"

namespace zq417::cli {

namespace {

// A key's print as shown: its first 16 hexadecimal digits, enough to tell the maker's keys apart.
constexpr std::size_t DigitosImpressao = 16;

// substr takes what there is: an impression shorter than 16 digits comes back whole, an empty one
// stays empty.
std::string Curta(const std::string& impressao) {
  return impressao.substr(0, DigitosImpressao);
}

// A folder's name need not be UTF-8 (nor a kit's message, which quotes it): the bytes that are not
// are replaced, and the object is still written.
std::string Dump(const nlohmann::json& objeto) {
  // The indent of -1 keeps an object on a single line, which the output of one object per line
  // depends on. The library's default handler would throw on a byte that is not UTF-8.
  return objeto.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The key that names what was refused: "kit", "file" (a loose image) or "folder".
const char* ChaveDaRecusa(Recusa::Tipo tipo) {
  switch (tipo) {
    case Recusa::Tipo::Kit:
      return "kit";
    case Recusa::Tipo::Imagem:
      return "file";
    case Recusa::Tipo::Pasta:
      break;
  }
  return "folder";
}

nlohmann::json Objeto(const FirmwareEscolhido& f, const std::vector<std::string>& procuradas) {
  // The source starts as null so that its key is present even when the model has no origin; the
  // keys added below appear only where they apply.
  nlohmann::json linha{
      {"schema", VersaoEsquema}, {"code", f.modelo->Codigo}, {"model", std::string(f.modelo->Nome)},
      {"version", f.versao},     {"date", f.data},           {"usable", f.imagem != nullptr},
      {"source", nullptr}};
  if (f.origem != OrigemFirmware::Nenhuma) linha["source"] = std::string(NomeDaOrigem(f.origem));
  // Present only for a folder image, and then false: the other origins get no such key, so a
  // reader must not wait for a true.
  if (f.origem == OrigemFirmware::Pasta) linha["verified"] = false;
  if (f.origem == OrigemFirmware::Kit) {
    linha["kit"] = TextoDoCaminho(f.kit);
    linha["sequence"] = f.sequencia;
    linha["key"] = Curta(f.chave);
  }
  if (!f.arquivo.empty()) {
    linha["folder"] = TextoDoCaminho(f.arquivo.parent_path());
    linha["file"] = TextoDoCaminho(f.arquivo);
  }
  if (f.imagem) {
    linha["length"] = f.imagem->Tamanho();
    linha["sum"] = Hex4(SomaBytes(f.imagem->Dados));
    linha["sha256"] = f.sha256;
  } else {
    linha["error"] = f.motivo;
    if (f.origem == OrigemFirmware::Nenhuma) linha["searched"] = procuradas;
  }
  if (!f.aviso.empty()) linha["notice"] = f.aviso;
  return linha;
}

void ImprimeModelo(const FirmwareEscolhido& f) {
  std::printf("%s (%d): oferece %s\n", std::string(f.modelo->Nome).c_str(), f.modelo->Codigo,
              VersaoOferecida(f.versao, f.data).c_str());
  switch (f.origem) {
    case OrigemFirmware::Kit:
      std::printf("  origem:  kit %s (sequência %lld, chave %s)\n", CaminhoCitado(f.kit).c_str(),
                  static_cast<long long>(f.sequencia), Curta(f.chave).c_str());
      break;
    case OrigemFirmware::Embutida:
      std::printf("  origem:  embutida\n");
      break;
    case OrigemFirmware::Pasta:
      std::printf("  origem:  pasta %s (%s)\n", CaminhoCitado(f.arquivo.parent_path()).c_str(),
                  TextoNaoVerificada.data());
      break;
    case OrigemFirmware::Nenhuma:
      break;
  }
  if (f.imagem) {
    std::printf("  tamanho: %u bytes, soma %s (conferidos com %s)\n",
                static_cast<unsigned>(f.imagem->Tamanho()),
                Hex4(SomaBytes(f.imagem->Dados)).c_str(),
                f.origem == OrigemFirmware::Kit ? "o kit, como o SHA-256" : "o catálogo");
    std::printf("  SHA-256: %s\n", f.sha256.c_str());
  } else {
    // The ending is chosen by searching the reason for "procurado em": rewording the reason where
    // it is made would drop the ending without any error.
    std::printf(
        "  sem imagem utilizável: %s%s\n", f.motivo.c_str(),
        f.origem == OrigemFirmware::Nenhuma && f.motivo.find("procurado em") != std::string::npos
            ? "; nenhuma embutida no programa"
            : "");
  }
  if (!f.aviso.empty()) std::printf("  aviso:   %s\n", f.aviso.c_str());
}

}  // namespace

// With `json` set, the key list, the development note and the totals are left out, so that each
// line printed parses as an object.
int Firmware(bool json) {
  // The very choice an update makes, from the same folders, images and keys.
  const FontesFirmware fontes = FontesDoPrograma();
  const FirmwareDisponivel disponivel = EscolheFirmware(fontes);
  std::vector<std::string> procuradas;
  for (const auto& pasta : fontes.pastas) procuradas.push_back(TextoDoCaminho(pasta));

  if (!json) {
    if (fontes.chaves.empty()) {
      std::printf("Chaves de kit: nenhuma; este programa não aceita kits de firmware.\n");
    } else {
      std::string impressoes;
      for (const ChavePublica& c : fontes.chaves)
        impressoes += (impressoes.empty() ? "" : ", ") + Curta(c.Impressao());
      std::printf("Chaves de kit: %s\n", impressoes.c_str());
    }
    if (fontes.desenvolvimento)
      std::printf(
          "Programa de desenvolvimento (sem chaves nem imagens): imagens soltas nas pastas "
          "são aceitas só pelo tamanho e pela soma, e marcadas \"%s\".\n",
          TextoNaoVerificada.data());
  }
  // Counted in both modes, since the exit code needs it even when the totals are not printed.
  int utilizaveis = 0;
  for (const FirmwareEscolhido& f : disponivel.modelos) {
    if (f.imagem) ++utilizaveis;
    if (json)
      std::printf("%s\n", Dump(Objeto(f, procuradas)).c_str());
    else
      ImprimeModelo(f);
  }
  for (const Recusa& recusa : disponivel.recusas) {
    if (json)
      std::printf("%s\n",
                  Dump(nlohmann::json{{"schema", VersaoEsquema},
                                      {ChaveDaRecusa(recusa.tipo), TextoDoCaminho(recusa.caminho)},
                                      {"refused", true},
                                      {"error", recusa.motivo}})
                      .c_str());
    else
      std::printf("Recusado: %s\n", recusa.Texto().c_str());
  }
  if (!json) {
    std::printf("Modelos com imagem utilizável: %d de %zu.\n", utilizaveis,
                CatalogoFirmware.size());
    if (!disponivel.recusas.empty())
      std::printf("Kits ou imagens recusados: %zu.\n", disponivel.recusas.size());
  }
  // One refusal is enough for SaidaImagem: with 5 catalogue rows, 5 usable images and 1 refused
  // kit still give it. The count is compared with the catalogue's size, not with the list just
  // printed, so a row absent from that list counts as lacking an image.
  return utilizaveis == static_cast<int>(CatalogoFirmware.size()) && disponivel.recusas.empty()
             ? SaidaSucesso
             : SaidaImagem;
}

namespace {

class SubcomandoFirmware final : public Comando {
 public:
  // The parser keeps a reference to json_ and writes it while parsing, so this object must stay
  // alive and in place until then.
  void Registra(CLI::App& programa) override {
    sub_ = programa.add_subcommand(
        "firmware",
        "Lista as imagens de firmware de cada modelo: de onde vêm (kit assinado, embutida ou "
        "pasta), versão, tamanho, soma e SHA-256; e os kits e imagens recusados, com o motivo.");
    sub_->add_flag("--json", json_, "Um objeto JSON por modelo");
  }
  // Needs Registra to have run: sub_ is null before it.
  bool Escolhido() const override { return sub_->parsed(); }
  int Executa() override { return Firmware(json_); }

 private:
  // Owned by the parser: not freed here, and valid only while the parser lives.
  CLI::App* sub_ = nullptr;
  bool json_ = false;
};

}  // namespace

std::unique_ptr<Comando> ComandoFirmware() {
  return std::make_unique<SubcomandoFirmware>();
}

}  // namespace zq417::cli
