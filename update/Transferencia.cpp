#include "Transferencia.h"

namespace zq417 {

FonteImagem FonteDasOrigens(std::vector<OrigemImagem> origens) {
  return [origens = std::move(origens)](const ModeloImpressora& modelo) {
    ImagemCarregada carga = CarregaImagem(modelo, origens);
    if (!carga.Imagem)
      return ImagemParaEnvio{nullptr, "Firmware não enviado: " + carga.Motivo + "."};
    return ImagemParaEnvio{std::make_shared<const ImagemPreparada>(PreparaImagem(*carga.Imagem)),
                           ""};
  };
}

Desfecho ExecutaTransferencia(PrinterLink& link, Relogio& relogio,
                              ObservadorTransferencia& observador, const FonteImagem& fonte,
                              const Identificacao& id, Cancelamento* cancelamento) {
  const ModeloImpressora* modelo = ModeloPorCodigo(id.ModeloDetectado);
  ImagemParaEnvio imagem =
      modelo != nullptr
          ? fonte(*modelo)
          : ImagemParaEnvio{nullptr, "Firmware não enviado: modelo " +
                                         std::to_string(id.ModeloDetectado) + " fora do catálogo."};
  if (!imagem.Preparada) return {ResultadoTransferencia::ImagemInvalida, imagem.Erro, ""};

  MaquinaTransferencia maquina(
      std::move(imagem.Preparada),
      std::span<const std::uint8_t, TamDataImpr>(
          reinterpret_cast<const std::uint8_t*>(id.DataImpr.data()), TamDataImpr),
      link.ModoRede() ? ViaLink::Rede : ViaLink::Serial);
  ConduzMaquina(maquina, link, relogio, &observador, cancelamento);
  return {maquina.Resultado(), std::string(Descreve(maquina.Resultado()).texto),
          maquina.MotivoFalhaLink(), maquina.Reenvios(), maquina.Reinicios()};
}

}  // namespace zq417
