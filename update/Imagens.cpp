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
    conferencia.Falha = FalhaImagem::Tamanho;
    return conferencia;
  }
  conferencia.Soma = SomaBytes(dados);
  if (conferencia.Soma != modelo.SomaFirmware) conferencia.Falha = FalhaImagem::Soma;
  return conferencia;
}

ImagemCarregada CarregaImagem(const ModeloImpressora& modelo,
                              const std::vector<std::filesystem::path>& pastas) {
  ImagemCarregada carga;
  const std::string nomeArquivo = std::to_string(modelo.Codigo) + ".bin";
  // The first folder with something of that name decides: what is there is checked, and a wrong
  // file is reported rather than passed over for one further on.
  // A file that cannot be an image is refused before it is opened: a FIFO would block the run,
  // a device or a huge file would be read for ever. The length is known before reading.
  std::string procuradas;
  ExameArquivo exame;
  for (const auto& pasta : pastas) {
    carga.Arquivo = pasta / nomeArquivo;
    exame = ExaminaArquivo(carga.Arquivo, modelo.Tamanho);
    if (exame.Problema != ProblemaArquivo::Ausente) break;
    procuradas += (procuradas.empty() ? "" : ", ") + TextoDoCaminho(pasta);
    carga.Arquivo.clear();
  }
  if (carga.Arquivo.empty()) {
    carga.Motivo =
        "arquivo de firmware " + nomeArquivo + " não encontrado; procurado em: " + procuradas;
    return carga;
  }
  const std::string nome = TextoDoCaminho(carga.Arquivo);
  switch (exame.Problema) {
    case ProblemaArquivo::Nenhum:
      break;
    case ProblemaArquivo::Grande:
      carga.Motivo = "arquivo de firmware " + nome + " com " + std::to_string(exame.Tamanho) +
                     " bytes; esperado " + std::to_string(modelo.Tamanho) + " bytes";
      return carga;
    default:
      carga.Motivo = "arquivo de firmware " + nome + " " + exame.Texto;
      return carga;
  }
  std::ifstream arquivo(carga.Arquivo, std::ios::binary);
  if (!arquivo) {
    carga.Motivo = "arquivo de firmware não encontrado: " + nome;
    return carga;
  }
  // Read one byte past the published length: a file that grew since it was looked at is still
  // told apart, and never read whole.
  ImagemFirmware imagem;
  imagem.Dados.resize(modelo.Tamanho + 1);
  arquivo.read(reinterpret_cast<char*>(imagem.Dados.data()),
               static_cast<std::streamsize>(imagem.Dados.size()));
  if (arquivo.bad()) {
    carga.Motivo = "erro ao ler o arquivo de firmware " + nome;
    return carga;
  }
  const auto lidos = static_cast<std::size_t>(arquivo.gcount());
  imagem.Dados.resize(lidos);
  const ConferenciaImagem conferencia = ConfereImagem(modelo, imagem.Dados);
  if (conferencia.Falha == FalhaImagem::Tamanho) {
    carga.Motivo = "arquivo de firmware " + nome + " com " + std::to_string(lidos) +
                   " bytes; esperado " + std::to_string(modelo.Tamanho) + " bytes";
    return carga;
  }
  if (conferencia.Falha == FalhaImagem::Soma) {
    char texto[128];
    std::snprintf(texto, sizeof texto, " com soma 0x%04X; esperada 0x%04X", conferencia.Soma,
                  modelo.SomaFirmware);
    carga.Motivo = "arquivo de firmware " + nome + texto;
    return carga;
  }
  carga.Imagem = std::move(imagem);
  return carga;
}

}  // namespace zq417
