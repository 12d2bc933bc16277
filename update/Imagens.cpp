#include "Imagens.h"

#include <algorithm>
#include <cstdio>

#include "common/Arquivos.h"
#include "common/Caminhos.h"
#include "protocol/Datas.h"

namespace zq417 {

namespace fs = std::filesystem;

std::vector<fs::path> PastasFirmware() {
  std::vector<fs::path> pastas;
  if (auto pasta = CaminhoDoAmbiente("ZQ417_FIRMWARE_DIR")) pastas.push_back(*pasta);
  pastas.push_back(PastaDoPrograma() / "firmware");
  for (auto& pasta : PastasFirmwareDoSistema()) pastas.push_back(std::move(pasta));
  return pastas;
}

std::string Hex4(std::uint16_t valor) {
  char texto[8];
  std::snprintf(texto, sizeof texto, "0x%04X", valor);
  return texto;
}

std::string TamanhoErrado(const std::string& nome, std::uintmax_t achado, std::uintmax_t esperado) {
  return nome + " com " + std::to_string(achado) + " bytes; esperado " + std::to_string(esperado) +
         " bytes";
}

std::string SomaErrada(const std::string& nome, std::uint16_t achada, std::uint16_t esperada) {
  return nome + " com soma " + Hex4(achada) + "; esperada " + Hex4(esperada);
}

ConferenciaImagem ConfereImagem(const ModeloImpressora& modelo,
                                std::span<const std::uint8_t> dados) {
  ConferenciaImagem conferencia;
  if (dados.size() != modelo.Tamanho) {
    conferencia.falha = FalhaImagem::Tamanho;
    return conferencia;
  }
  conferencia.soma = SomaBytes(dados);
  if (conferencia.soma != modelo.SomaFirmware) conferencia.falha = FalhaImagem::Soma;
  return conferencia;
}

std::string_view NomeDaOrigem(OrigemFirmware origem) {
  switch (origem) {
    case OrigemFirmware::Kit:
      return "kit";
    case OrigemFirmware::Embutida:
      return "embedded";
    case OrigemFirmware::Pasta:
      return "folder";
    case OrigemFirmware::Nenhuma:
      break;
  }
  return "";
}

std::string Recusa::Texto() const {
  switch (tipo) {
    case Tipo::Kit:
      return "kit " + CaminhoCitado(caminho) + " recusado: " + motivo;
    case Tipo::Imagem:
      return "imagem " + CaminhoCitado(caminho) + " recusada: " + motivo;
    case Tipo::Pasta:
      break;
  }
  return "pasta " + CaminhoCitado(caminho) + " recusada: " + motivo;
}

const FirmwareEscolhido* FirmwareDisponivel::De(std::int32_t codigo) const {
  for (const FirmwareEscolhido& f : modelos)
    if (f.modelo->Codigo == codigo) return &f;
  return nullptr;
}

OfertaFirmware FirmwareDisponivel::Oferta() const {
  OfertaFirmware oferta;
  for (const FirmwareEscolhido& f : modelos) {
    // A model with nothing to send is offered nothing: the catalogue's figures describe an image
    // this program does not have.
    VersaoOfertada v{f.modelo->Codigo, f.versao, f.data, ""};
    if (!f.imagem) v.semImagem = f.motivo.empty() ? "nenhuma imagem para o modelo" : f.motivo;
    oferta.push_back(std::move(v));
  }
  return oferta;
}

namespace {

// Why bytes that were found are not the model's image by the catalogue; empty when they are.
// `nome` says where they were found, as the user reads it.
std::string MotivoDaConferencia(const ModeloImpressora& modelo, const std::string& nome,
                                std::span<const std::uint8_t> dados) {
  const ConferenciaImagem conferencia = ConfereImagem(modelo, dados);
  if (conferencia.falha == FalhaImagem::Tamanho)
    return TamanhoErrado(nome, dados.size(), modelo.Tamanho);
  if (conferencia.falha == FalhaImagem::Soma)
    return SomaErrada(nome, conferencia.soma, static_cast<std::uint16_t>(modelo.SomaFirmware));
  return "";
}

// A loose file read whole, when it is a regular file of at most `maximo` bytes: a FIFO would block
// the run, a device or a huge file would be read for ever. Otherwise `motivo` says why not,
// naming the file; `ausente` says whether there was no such file at all.
std::optional<std::vector<std::uint8_t>> LeImagemSolta(const fs::path& arquivo,
                                                       std::uintmax_t maximo,
                                                       const ModeloImpressora& modelo,
                                                       std::string& motivo,
                                                       bool* ausente = nullptr) {
  const std::string nome = "arquivo de firmware " + CaminhoCitado(arquivo);
  ArquivoAberto aberto = ArquivoAberto::Abre(arquivo, ModoArquivo::Leitura, maximo);
  if (ausente) *ausente = aberto.Problema() == ProblemaArquivo::Ausente;
  if (aberto.Problema() == ProblemaArquivo::Grande) {
    motivo = TamanhoErrado(nome, aberto.Tamanho(), modelo.Tamanho);
    return std::nullopt;
  }
  if (!aberto.Aberto()) {
    motivo = nome + " " + aberto.Motivo();
    return std::nullopt;
  }
  // One byte past the length allowed: a file that grew since it was opened is still told apart,
  // and never read whole.
  auto bytes = aberto.LeTudo(maximo);
  if (!bytes) {
    motivo = aberto.Motivo() == "mudou enquanto era lido"
                 ? nome + " com mais de " + std::to_string(maximo) + " bytes; esperado " +
                       std::to_string(modelo.Tamanho) + " bytes"
                 : nome + " " + aberto.Motivo();
    return std::nullopt;
  }
  return bytes;
}

// The kits of the folders, each checked; the accepted ones in the folders' order. A folder that
// cannot be read is refused, as are kits that disagree with one another (KitsEmConflito).
std::vector<Kit> KitsAceitos(const FontesFirmware& fontes, std::vector<Recusa>& recusas) {
  std::vector<PastaIlegivel> ilegiveis;
  const std::vector<fs::path> pastas = PastasDeKits(fontes.pastas, &ilegiveis);
  for (PastaIlegivel& p : ilegiveis)
    recusas.push_back({std::move(p.pasta), Recusa::Tipo::Pasta, std::move(p.motivo)});
  std::vector<Kit> kits;
  for (const fs::path& pasta : pastas) {
    ConferenciaKit conferencia = ConfereKit(pasta, fontes.chaves);
    if (conferencia.kit)
      kits.push_back(std::move(*conferencia.kit));
    else
      recusas.push_back({pasta, Recusa::Tipo::Kit, std::move(conferencia.motivo)});
  }
  // Which of two kits of one sequence is the newer cannot be told, and a folder's name must not
  // decide it: neither is used.
  const std::vector<ConflitoDeKits> conflitos = KitsEmConflito(kits);
  std::vector<char> fora(kits.size(), 0);
  for (const ConflitoDeKits& c : conflitos) {
    fora[c.kit] = 1;
    recusas.push_back({kits[c.kit].pasta, Recusa::Tipo::Kit,
                       "tem a mesma sequência (" + std::to_string(kits[c.kit].sequencia) +
                           ") que o kit " + CaminhoCitado(kits[c.outro].pasta) +
                           ", com outra imagem para o modelo " + std::to_string(c.codigo) +
                           "; nenhum dos dois é usado"});
  }
  std::vector<Kit> aceitos;
  for (std::size_t i = 0; i < kits.size(); ++i)
    if (!fora[i]) aceitos.push_back(std::move(kits[i]));
  return aceitos;
}

// The image of the highest sequence among the kits that list the model; the first kit found wins
// a tie. Null when none lists it.
const ImagemDoKit* MelhorDoKit(const std::vector<Kit>& kits, std::int32_t codigo,
                               const Kit** deQual) {
  const ImagemDoKit* melhor = nullptr;
  for (const Kit& kit : kits)
    for (const ImagemDoKit& imagem : kit.imagens)
      if (imagem.codigo == codigo && (!melhor || kit.sequencia > (*deQual)->sequencia)) {
        melhor = &imagem;
        *deQual = &kit;
      }
  return melhor;
}

FirmwareEscolhido DoKit(const ModeloImpressora& modelo, const Kit& kit, const ImagemDoKit& imagem) {
  FirmwareEscolhido f;
  f.modelo = &modelo;
  f.origem = OrigemFirmware::Kit;
  f.versao = imagem.versao;
  f.data = imagem.data;
  f.imagem = imagem.imagem;
  f.sha256 = imagem.sha256;
  f.arquivo = imagem.arquivo;
  f.kit = kit.pasta;
  f.sequencia = kit.sequencia;
  f.chave = kit.chave;
  return f;
}

FirmwareEscolhido Nenhum(const ModeloImpressora& modelo, std::string motivo) {
  FirmwareEscolhido f;
  f.modelo = &modelo;
  f.versao = std::string(modelo.Versao);
  f.data = std::string(modelo.DataVersao);
  f.motivo = std::move(motivo);
  return f;
}

FirmwareEscolhido DeBytes(const ModeloImpressora& modelo, OrigemFirmware origem,
                          std::vector<std::uint8_t> bytes, fs::path arquivo) {
  FirmwareEscolhido f = Nenhum(modelo, "");
  f.origem = origem;
  f.sha256 = Sha256Hex(bytes);
  f.imagem = std::make_shared<const ImagemFirmware>(ImagemFirmware{std::move(bytes)});
  f.arquivo = std::move(arquivo);
  return f;
}

// The model's loose files, where the program is no development build: each one that is not byte for
// byte the built-in image is refused. Only the top of each folder that is no kit holds them.
void RecusaSoltas(const ModeloImpressora& modelo, const FontesFirmware& fontes,
                  const std::string& sha256Embutida, std::vector<Recusa>& recusas) {
  const std::string nome = std::to_string(modelo.Codigo) + ".bin";
  for (const fs::path& pasta : fontes.pastas) {
    std::error_code ec;
    if (fs::exists(pasta / ArquivoKit, ec)) continue;
    const fs::path arquivo = pasta / nome;
    std::string motivo;
    bool ausente = false;
    const auto bytes = LeImagemSolta(arquivo, modelo.Tamanho, modelo, motivo, &ausente);
    if (ausente) continue;
    if (bytes && !sha256Embutida.empty() && Sha256Hex(*bytes) == sha256Embutida) continue;
    recusas.push_back(
        {arquivo, Recusa::Tipo::Imagem,
         "fora de um kit assinado, só a imagem embutida no programa é aceita, e esta não é ela"});
  }
}

// In a development build: the first folder that holds <code>.bin decides, checked on its length
// and sum; a wrong file is reported, not passed over for one further on.
FirmwareEscolhido DaPasta(const ModeloImpressora& modelo, const FontesFirmware& fontes) {
  const std::string nome = std::to_string(modelo.Codigo) + ".bin";
  std::string procuradas;
  for (const fs::path& pasta : fontes.pastas) {
    std::error_code ec;
    const fs::path arquivo = pasta / nome;
    std::string motivo;
    bool ausente = false;
    auto bytes = fs::exists(pasta / ArquivoKit, ec)
                     ? std::nullopt
                     : LeImagemSolta(arquivo, modelo.Tamanho, modelo, motivo, &ausente);
    if (!bytes && (ausente || motivo.empty())) {
      procuradas += (procuradas.empty() ? "" : ", ") + CaminhoCitado(pasta);
      continue;
    }
    if (bytes)
      motivo = MotivoDaConferencia(modelo, "arquivo de firmware " + CaminhoCitado(arquivo), *bytes);
    if (!motivo.empty()) {
      FirmwareEscolhido f = Nenhum(modelo, motivo);
      f.origem = OrigemFirmware::Pasta;
      f.arquivo = arquivo;
      return f;
    }
    return DeBytes(modelo, OrigemFirmware::Pasta, std::move(*bytes), arquivo);
  }
  return Nenhum(modelo,
                "arquivo de firmware " + nome + " não encontrado; procurado em: " + procuradas);
}

}  // namespace

FirmwareDisponivel EscolheFirmware(const FontesFirmware& fontesDadas) {
  FirmwareDisponivel disponivel;
  const std::vector<Kit> kits = KitsAceitos(fontesDadas, disponivel.recusas);
  // A folder refused as unreadable is said once: its loose images are not looked for again.
  FontesFirmware fontes = fontesDadas;
  std::erase_if(fontes.pastas, [&](const fs::path& pasta) {
    return std::any_of(disponivel.recusas.begin(), disponivel.recusas.end(), [&](const Recusa& r) {
      return r.tipo == Recusa::Tipo::Pasta && r.caminho == pasta;
    });
  });
  for (const ModeloImpressora& modelo : CatalogoFirmware) {
    const Kit* kit = nullptr;
    const ImagemDoKit* doKit = MelhorDoKit(kits, modelo.Codigo, &kit);

    // The built-in image, checked like a file: the build checked it, a damaged program would not.
    std::optional<FirmwareEscolhido> embutida;
    std::string motivoEmbutida;
    if (const auto dados =
            fontes.Embutidas ? fontes.Embutidas(modelo.Codigo) : std::span<const std::uint8_t>();
        !dados.empty()) {
      motivoEmbutida = MotivoDaConferencia(
          modelo,
          "imagem de firmware " + std::to_string(modelo.Codigo) + ".bin embutida no programa",
          dados);
      if (motivoEmbutida.empty())
        embutida = DeBytes(modelo, OrigemFirmware::Embutida, {dados.begin(), dados.end()}, {});
    }
    if (!fontes.desenvolvimento)
      RecusaSoltas(modelo, fontes, embutida ? embutida->sha256 : "", disponivel.recusas);

    // A kit's image older than the built-in one is not offered: an old kit left in a folder, or
    // put there, never takes a printer back. --allow-older says it may.
    const bool kitMaisAntigo =
        doKit && embutida && SegundosDaData(doKit->data) < SegundosDaData(modelo.DataVersao);
    if (doKit && (!kitMaisAntigo || fontes.permiteAntiga)) {
      disponivel.modelos.push_back(DoKit(modelo, *kit, *doKit));
    } else if (embutida) {
      if (kitMaisAntigo)
        embutida->aviso = "o kit " + CaminhoCitado(kit->pasta) + " traz " + doKit->versao + " (" +
                          doKit->data + "), mais antiga que a embutida " +
                          std::string(modelo.Versao) + " (" + std::string(modelo.DataVersao) +
                          "): não é oferecida (zq417 update --allow-older a envia)";
      disponivel.modelos.push_back(std::move(*embutida));
    } else if (!motivoEmbutida.empty()) {
      disponivel.modelos.push_back(Nenhum(modelo, motivoEmbutida));
    } else if (fontes.desenvolvimento) {
      disponivel.modelos.push_back(DaPasta(modelo, fontes));
    } else {
      disponivel.modelos.push_back(
          Nenhum(modelo, "nenhum kit aceito traz o modelo " + std::to_string(modelo.Codigo) +
                             ", e o programa não tem imagem embutida para ele"));
    }
  }
  return disponivel;
}

}  // namespace zq417
