/*
 * Turns a chosen firmware into what a visit sends, builds the machine that sends it, and sums up
 * its end. The function FonteDe returns does its lookup and preparation when called, so a missing
 * image surfaces there, as a null `preparada` with `erro` filled.
 */
#include "Transferencia.h"

#include "common/Caminhos.h"

namespace zq417 {

FonteImagem FonteDe(std::shared_ptr<const FirmwareDisponivel> disponivel) {
  // The capture shares ownership, keeping `escolhido` valid throughout the call.
  return [disponivel = std::move(disponivel)](const ModeloImpressora& modelo) {
    const FirmwareEscolhido* escolhido = disponivel ? disponivel->De(modelo.Codigo) : nullptr;
    // A null `disponivel` or an unlisted model reads "modelo sem imagem"; a choice without an
    // image gives its own `motivo`.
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
    // Nothing is cached: each call prepares again.
    return ImagemParaEnvio{
        std::make_shared<const ImagemPreparada>(PreparaImagem(*escolhido->imagem)), "",
        std::move(procedencia)};
  };
}

MaquinaTransferencia NovaTransferencia(std::shared_ptr<const ImagemPreparada> imagem,
                                       const Identificacao& id, ViaLink via) {
  // The span borrows `id`'s bytes, and DataImpr must hold at least TamDataImpr of them.
  return MaquinaTransferencia(
      std::move(imagem),
      std::span<const std::uint8_t, TamDataImpr>(
          reinterpret_cast<const std::uint8_t*>(id.DataImpr.data()), TamDataImpr),
      via);
}

Desfecho DesfechoDe(const MaquinaTransferencia& maquina) {
  // Values follow Desfecho's field order; swapping the two counts would still compile.
  return {maquina.Resultado(), std::string(Descreve(maquina.Resultado()).texto),
          maquina.MotivoFalhaLink(), maquina.Reenvios(), maquina.Reinicios()};
}

}  // namespace zq417
