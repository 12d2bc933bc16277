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

  std::ifstream arquivo(carga.Arquivo, std::ios::binary);
  if (!arquivo) {
    carga.Motivo = "arquivo de firmware não encontrado: " + nome;
    return carga;
  }
  // Read one byte past the published length, so a longer file is told apart without reading a
  // file of any size whole.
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
    std::error_code ec;
    const auto tamanho = std::filesystem::file_size(carga.Arquivo, ec);
    carga.Motivo = "arquivo de firmware " + nome + " com " +
                   (ec ? std::to_string(lidos) : std::to_string(tamanho)) + " bytes; esperado " +
                   std::to_string(modelo.Tamanho) + " bytes";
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
