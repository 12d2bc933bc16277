#include "Imagens.h"

#include <cstdio>
#include <fstream>

#include "Caminhos.h"

namespace zq417 {

std::filesystem::path PastaFirmware() {
  if (auto pasta = CaminhoDoAmbiente("ZQ417_FIRMWARE_DIR")) return *pasta;
  return PastaDoPrograma() / "firmware";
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

ImagemCarregada CarregaImagem(const ModeloImpressora& modelo, const std::filesystem::path& pasta) {
  ImagemCarregada carga;
  carga.Arquivo = pasta / (std::to_string(modelo.Codigo) + ".bin");
  const std::string nome = TextoDoCaminho(carga.Arquivo);

  // A file that cannot be an image is refused before it is opened: a FIFO would block the run,
  // a device or a huge file would be read for ever. The length is known before reading.
  const ExameArquivo exame = ExaminaArquivo(carga.Arquivo, modelo.Tamanho);
  switch (exame.Problema) {
    case ProblemaArquivo::Nenhum:
      break;
    case ProblemaArquivo::Ausente:
      carga.Motivo = "arquivo de firmware não encontrado: " + nome;
      return carga;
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
