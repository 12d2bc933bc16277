#include "Imagens.h"

#include <cstdio>
#include <fstream>

#include "common/Caminhos.h"

namespace zq417 {

std::vector<std::filesystem::path> PastasFirmware() {
  std::vector<std::filesystem::path> pastas;
  if (auto pasta = CaminhoDoAmbiente("ZQ417_FIRMWARE_DIR")) pastas.push_back(*pasta);
  pastas.push_back(PastaDoPrograma() / "firmware");
  for (auto& pasta : PastasFirmwareDoSistema()) pastas.push_back(std::move(pasta));
  return pastas;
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

std::vector<OrigemImagem> OrigensDasPastas(const std::vector<std::filesystem::path>& pastas) {
  std::vector<OrigemImagem> origens;
  for (const auto& pasta : pastas) origens.push_back({pasta, nullptr});
  return origens;
}

std::vector<OrigemImagem> OrigensImagem() {
  std::vector<OrigemImagem> origens = OrigensDasPastas(PastasFirmware());
  origens.push_back({{}, ImagemDoPrograma});
  return origens;
}

namespace {

// Why bytes that were found are not the model's image; empty when they are. `nome` says where
// they were found, as the user reads it.
std::string MotivoDaConferencia(const ModeloImpressora& modelo, const std::string& nome,
                                std::span<const std::uint8_t> dados) {
  const ConferenciaImagem conferencia = ConfereImagem(modelo, dados);
  if (conferencia.falha == FalhaImagem::Tamanho)
    return nome + " com " + std::to_string(dados.size()) + " bytes; esperado " +
           std::to_string(modelo.Tamanho) + " bytes";
  if (conferencia.falha == FalhaImagem::Soma) {
    char texto[128];
    std::snprintf(texto, sizeof texto, " com soma 0x%04X; esperada 0x%04X", conferencia.soma,
                  modelo.SomaFirmware);
    return nome + texto;
  }
  return "";
}

ImagemCarregada DoPrograma(const ModeloImpressora& modelo, std::span<const std::uint8_t> dados) {
  ImagemCarregada carga;
  carga.embutida = true;
  carga.motivo = MotivoDaConferencia(
      modelo, "imagem de firmware " + std::to_string(modelo.Codigo) + ".bin embutida no programa",
      dados);
  if (carga.motivo.empty()) carga.imagem = ImagemFirmware{{dados.begin(), dados.end()}};
  return carga;
}

// A file that cannot be an image is refused before it is opened: a FIFO would block the run, a
// device or a huge file would be read for ever. The length is known before reading.
ImagemCarregada DoArquivo(const ModeloImpressora& modelo, const std::filesystem::path& arquivo,
                          const ExameArquivo& exame) {
  ImagemCarregada carga;
  carga.arquivo = arquivo;
  const std::string nome = "arquivo de firmware " + TextoDoCaminho(arquivo);
  switch (exame.problema) {
    case ProblemaArquivo::Nenhum:
      break;
    case ProblemaArquivo::Grande:
      carga.motivo = nome + " com " + std::to_string(exame.tamanho) + " bytes; esperado " +
                     std::to_string(modelo.Tamanho) + " bytes";
      return carga;
    default:
      carga.motivo = nome + " " + exame.texto;
      return carga;
  }
  std::ifstream entrada(arquivo, std::ios::binary);
  if (!entrada) {
    carga.motivo = "arquivo de firmware não encontrado: " + TextoDoCaminho(arquivo);
    return carga;
  }
  // Read one byte past the published length: a file that grew since it was looked at is still
  // told apart, and never read whole.
  ImagemFirmware imagem;
  imagem.Dados.resize(modelo.Tamanho + 1);
  entrada.read(reinterpret_cast<char*>(imagem.Dados.data()),
               static_cast<std::streamsize>(imagem.Dados.size()));
  if (entrada.bad()) {
    carga.motivo = "erro ao ler o " + nome;
    return carga;
  }
  imagem.Dados.resize(static_cast<std::size_t>(entrada.gcount()));
  carga.motivo = MotivoDaConferencia(modelo, nome, imagem.Dados);
  if (carga.motivo.empty()) carga.imagem = std::move(imagem);
  return carga;
}

}  // namespace

ImagemCarregada CarregaImagem(const ModeloImpressora& modelo,
                              const std::vector<OrigemImagem>& origens) {
  const std::string nomeArquivo = std::to_string(modelo.Codigo) + ".bin";
  std::string procuradas;
  for (const auto& origem : origens) {
    if (origem.Embutidas) {
      if (const auto dados = origem.Embutidas(modelo.Codigo); !dados.empty())
        return DoPrograma(modelo, dados);
      continue;
    }
    const std::filesystem::path arquivo = origem.pasta / nomeArquivo;
    const ExameArquivo exame = ExaminaArquivo(arquivo, modelo.Tamanho);
    if (exame.problema != ProblemaArquivo::Ausente) return DoArquivo(modelo, arquivo, exame);
    procuradas += (procuradas.empty() ? "" : ", ") + TextoDoCaminho(origem.pasta);
  }
  ImagemCarregada carga;
  carga.motivo =
      "arquivo de firmware " + nomeArquivo + " não encontrado; procurado em: " + procuradas;
  return carga;
}

}  // namespace zq417
