#include "Identificacao.h"

#include "protocol/Catalogo.h"
#include "protocol/Datas.h"
#include "protocol/Pacotes.h"

namespace zq417 {

bool IdentificaImpressora(PrinterLink& link, Relogio& relogio, Identificacao& resultado) {
  link.LimpaPorta();

  // The first answer to the model query is not examined: a printer may miss the first query.
  if (link.EnviaPacote(ConsultaModelo) == 0) return false;
  relogio.Pausa(tempos::PausaConsulta);
  link.LeResposta(link.BufResposta);

  if (link.EnviaPacote(ConsultaModelo) == 0) return false;
  relogio.Pausa(tempos::PausaConsulta);
  if (link.LeResposta(link.BufResposta) == 0) return false;

  const ModeloImpressora* modelo =
      ModeloPorEtiqueta(std::span<const std::uint8_t, 6>(link.BufResposta.data(), 6));
  if (modelo == nullptr) return false;
  resultado.ModeloDetectado = modelo->Codigo;
  resultado.NomeModelo = std::string(modelo->Nome);

  if (link.EnviaPacote(ConsultaVersao) == 0) return false;
  relogio.Pausa(tempos::PausaConsulta);
  // Without a version reply the area still holds the model reply, whose bytes would pass for a
  // version and a date and travel back to the printer on update: no reply, no identification.
  if (link.LeResposta(link.BufResposta) == 0) return false;

  CopiaVersaoEData(std::span(link.BufResposta).first<InicioDataResposta + TamDataImpr>(),
                   std::span(resultado.VersaoImpr).first<TamVersaoImpr>(),
                   std::span(resultado.DataImpr).first<TamDataImpr>());
  resultado.DiferencaDatas = DiferencaEntreDatas(
      modelo->DataVersao, std::string_view(resultado.DataImpr.data(), TamDataImpr));
  return true;
}

Deteccao ExecutaDeteccao(PrinterLink& link, Relogio& relogio, Identificacao& resultado) {
  try {
    link.LimpaPorta();
    relogio.Pausa(tempos::PausaAntesIdentificacao);
    return IdentificaImpressora(link, relogio, resultado) ? Deteccao::Identificada
                                                          : Deteccao::NaoIdentificada;
  } catch (const ErroSocket&) {
    return Deteccao::ConexaoPerdida;
  }
}

}  // namespace zq417
