/*
 * Turns what a visit learns into one printer's report. The identification is noted first: it fills
 * in the offered date that the verification compares with, and the versions that the plan prints.
 * The transfer then sets the result and the message, and the verification adds to that message, so
 * it has to come after.
 */
#include "Frota.h"

#include "common/Citacao.h"
#include "update/Textos.h"

namespace zq417::cli {

// True only when a newer image is left to send, with no result noted here; on false the end is
// already in the report. The missing image is tested first, so it gives ErroImagem even for a
// printer that is up to date.
bool AnotaIdentificada(RelatorioImpressora& relatorio, const Identificacao& id) {
  relatorio.modelo = id.NomeModelo;
  relatorio.codigo = id.ModeloDetectado;
  // The printer's own bytes, shown safely.
  relatorio.versaoAntes = Citacao(id.Versao());
  relatorio.dataAntes = Citacao(id.DataCurta());
  relatorio.versaoNova = id.versaoOferecida;
  relatorio.dataNova = id.dataOferecida;
  if (!id.ImagemUtilizavel()) {
    AnotaFim(relatorio, ResultadoComando::ErroImagem, "sem imagem utilizável: " + id.semImagem);
    return false;
  }
  if (id.AtualizacaoDisponivel()) return true;
  AnotaFim(relatorio, ResultadoComando::JaAtualizada, std::string(TextoVersaoAtualizada));
  return false;
}

void AnotaFim(RelatorioImpressora& relatorio, ResultadoComando resultado, std::string mensagem) {
  relatorio.resultado = resultado;
  relatorio.mensagem = std::move(mensagem);
}

void AnotaInterrompida(RelatorioImpressora& relatorio) {
  AnotaFim(relatorio, ResultadoComando::Cancelada, std::string(TextoInterrompida));
}

void AnotaTransferencia(RelatorioImpressora& relatorio, const Desfecho& desfecho, double segundos) {
  relatorio.segundos = segundos;
  relatorio.reenvios = desfecho.reenvios;
  relatorio.reinicios = desfecho.reinicios;
  std::string mensagem = desfecho.texto;
  // Text "A" with detail "B" gives "A (B)"; the fallbacks below apply only when both are empty.
  if (!desfecho.detalhe.empty()) mensagem += " (" + desfecho.detalhe + ")";
  const DescricaoResultado& d = desfecho.Descricao();
  // Called off by a request to stop: the printer heard nothing of an update.
  if (desfecho.resultado == ResultadoTransferencia::Cancelada && mensagem.empty())
    mensagem = TextoInterrompida;
  // The window says nothing when the printer gave no verdict on the end; a terminal needs words.
  if (mensagem.empty() && d.emModoAtualizacao)
    mensagem = "A impressora não confirmou o fim da transferência.";
  AnotaFim(relatorio, d.comando, std::move(mensagem));
}

// A null `depois` means the printer did not answer again, and fails the verification. Otherwise
// the date alone decides, not the version, and is compared before quoting; a match leaves the
// transfer's result as it was.
void AnotaVerificacao(RelatorioImpressora& relatorio, const Identificacao* depois) {
  relatorio.verificada = false;
  if (depois != nullptr) {
    relatorio.verificada = depois->DataCurta() == relatorio.dataNova;
    relatorio.dataVerificada = Citacao(depois->DataCurta());
    relatorio.mensagem +=
        " Verificada: " + Citacao(depois->Versao()) + " (" + Citacao(depois->DataCurta()) + ").";
  }
  if (!*relatorio.verificada) {
    relatorio.resultado = ResultadoComando::VerificacaoFalhou;
    if (depois == nullptr) relatorio.mensagem += " A impressora não voltou a responder.";
  }
}

// The printer's own version and date were quoted when the identification was noted, so they are
// joined here as they are.
std::string Plano(const RelatorioImpressora& relatorio) {
  return relatorio.alvo + ": " + relatorio.modelo + " " + relatorio.versaoAntes + " (" +
         relatorio.dataAntes + ") -> " + VersaoOferecida(relatorio.versaoNova, relatorio.dataNova);
}

}  // namespace zq417::cli
