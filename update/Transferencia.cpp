#include "Transferencia.h"

#include "common/Caminhos.h"
#include "driver/CondutorBloqueante.h"

namespace zq417 {

FonteImagem FonteDe(std::shared_ptr<const FirmwareDisponivel> disponivel) {
  return [disponivel = std::move(disponivel)](const ModeloImpressora& modelo) {
    const FirmwareEscolhido* escolhido = disponivel ? disponivel->De(modelo.Codigo) : nullptr;
    if (!escolhido || !escolhido->imagem)
      return ImagemParaEnvio{
          nullptr,
          "Firmware não enviado: " + (escolhido ? escolhido->motivo : "modelo sem imagem") + "."};
    ProcedenciaImagem procedencia;
    procedencia.fonte = NomeDaOrigem(escolhido->origem);
    if (!escolhido->arquivo.empty())
      procedencia.pasta = TextoDoCaminho(escolhido->arquivo.parent_path());
    procedencia.versao = escolhido->versao;
    procedencia.data = escolhido->data;
    procedencia.sha256 = escolhido->sha256;
    if (escolhido->origem == OrigemFirmware::Kit) {
      procedencia.kit = TextoDoCaminho(escolhido->kit);
      procedencia.sequencia = escolhido->sequencia;
    }
    return ImagemParaEnvio{
        std::make_shared<const ImagemPreparada>(PreparaImagem(*escolhido->imagem)), "",
        std::move(procedencia)};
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
