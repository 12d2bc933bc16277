#include "Transferencia.h"

#include "common/Caminhos.h"
#include "common/Sha256.h"

namespace zq417 {

FonteImagem FonteDasOrigens(std::vector<OrigemImagem> origens) {
  return [origens = std::move(origens)](const ModeloImpressora& modelo) {
    ImagemCarregada carga = CarregaImagem(modelo, origens);
    if (!carga.imagem)
      return ImagemParaEnvio{nullptr, "Firmware não enviado: " + carga.motivo + "."};
    ProcedenciaImagem procedencia{carga.embutida ? "embedded" : "folder",
                                  carga.embutida ? "" : TextoDoCaminho(carga.arquivo.parent_path()),
                                  std::string(modelo.Versao), std::string(modelo.DataVersao),
                                  Sha256Hex(carga.imagem->Dados)};
    return ImagemParaEnvio{std::make_shared<const ImagemPreparada>(PreparaImagem(*carga.imagem)),
                           "", std::move(procedencia)};
  };
}

ImagemParaEnvio ImagemPara(const FonteImagem& fonte, const Identificacao& id) {
  const ModeloImpressora* modelo = ModeloPorCodigo(id.ModeloDetectado);
  if (modelo == nullptr)
    return {nullptr, "Firmware não enviado: modelo " + std::to_string(id.ModeloDetectado) +
                         " fora do catálogo."};
  return fonte(*modelo);
}

MaquinaTransferencia NovaTransferencia(std::shared_ptr<const ImagemPreparada> imagem,
                                       const Identificacao& id, ViaLink via) {
  return MaquinaTransferencia(
      std::move(imagem),
      std::span<const std::uint8_t, TamDataImpr>(
          reinterpret_cast<const std::uint8_t*>(id.DataImpr.data()), TamDataImpr),
      via);
}

Desfecho DesfechoDe(const MaquinaTransferencia& maquina) {
  return {maquina.Resultado(), std::string(Descreve(maquina.Resultado()).texto),
          maquina.MotivoFalhaLink(), maquina.Reenvios(), maquina.Reinicios()};
}

Desfecho ExecutaTransferencia(PrinterLink& link, Relogio& relogio,
                              ObservadorTransferencia& observador, const FonteImagem& fonte,
                              const Identificacao& id, Cancelamento* cancelamento) {
  ImagemParaEnvio imagem = ImagemPara(fonte, id);
  if (!imagem.preparada) return {ResultadoTransferencia::ImagemInvalida, imagem.erro, ""};
  MaquinaTransferencia maquina = NovaTransferencia(
      std::move(imagem.preparada), id, link.ModoRede() ? ViaLink::Rede : ViaLink::Serial);
  ConduzMaquina(maquina, link, relogio, &observador, cancelamento);
  return DesfechoDe(maquina);
}

}  // namespace zq417
