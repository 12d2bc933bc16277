#include "Transferencia.h"

#include <algorithm>

#include "Imagens.h"
#include "protocol/Pacotes.h"

namespace zq417 {

using R = ResultadoTransferencia;

FonteImagem FonteDasPastas(std::vector<std::filesystem::path> pastas) {
  return [pastas = std::move(pastas)](const ModeloImpressora& modelo) {
    ImagemCarregada carga = CarregaImagem(modelo, pastas);
    if (!carga.Imagem)
      return ImagemParaEnvio{nullptr, "Firmware não enviado: " + carga.Motivo + "."};
    return ImagemParaEnvio{std::make_shared<const ImagemPreparada>(PreparaImagem(*carga.Imagem)),
                           ""};
  };
}

Transferencia::Transferencia(PrinterLink& link, Relogio& relogio,
                             ObservadorTransferencia& observador, FonteImagem fonte)
    : link_(link), relogio_(relogio), observador_(observador), fonte_(std::move(fonte)) {}

void Transferencia::Envia(int tamanho) {
  link_.EnviaDados(link_.BufEnvio.data(), tamanho);
}

int Transferencia::Le() {
  return link_.LeResposta(link_.BufResposta);
}

Desfecho Transferencia::Finaliza(ResultadoTransferencia resultado) {
  imagem_.reset();
  return {resultado, std::string(Descreve(resultado).texto), ""};
}

Desfecho Transferencia::Executa(const Identificacao& id, Cancelamento* cancelamento) {
  reenvios_ = reinicios_ = 0;
  emModoAtualizacao_ = false;
  Desfecho fim;
  try {
    fim = Passos(id, cancelamento);
  } catch (const ErroSocket& e) {
    // A send over the network failed: the connection is closed, nothing more reaches the printer.
    fim = Finaliza(emModoAtualizacao_ ? R::ConexaoPerdidaEmModo : R::ConexaoPerdida);
    fim.Detalhe = e.what();
  }
  fim.Reenvios = reenvios_;
  fim.Reinicios = reinicios_;
  return fim;
}

Desfecho Transferencia::Passos(const Identificacao& id, Cancelamento* cancelamento) {
  // The image is checked before the printer hears anything: a printer in update mode with no
  // image to take would be left without firmware.
  const ModeloImpressora* modelo = ModeloPorCodigo(id.ModeloDetectado);
  ImagemParaEnvio imagem =
      modelo != nullptr
          ? fonte_(*modelo)
          : ImagemParaEnvio{nullptr, "Firmware não enviado: modelo " +
                                         std::to_string(id.ModeloDetectado) + " fora do catálogo."};
  if (!imagem.Preparada) return {R::ImagemInvalida, imagem.Erro, ""};
  imagem_ = std::move(imagem.Preparada);

  if (cancelamento && cancelamento->Pedido()) return Finaliza(R::Cancelada);
  // Does the printer still answer?
  link_.EnviaPacote(ConsultaVersao);
  relogio_.Pausa(tempos::PausaConsultaTransferencia);
  if (Le() == 0) return Finaliza(R::SemRespostaVersao);
  link_.LimpaPorta();

  // Called off now, or never: from the entry packet on the printer waits for its image.
  if (cancelamento && !cancelamento->Compromete()) return Finaliza(R::Cancelada);
  // Update entry, with the date field the printer reported.
  MontaEntrada(std::span<std::uint8_t, TamEntrada>(link_.BufEnvio.data(), TamEntrada),
               std::span<const std::uint8_t, TamDataImpr>(
                   reinterpret_cast<const std::uint8_t*>(id.DataImpr.data()), TamDataImpr));
  Envia(TamEntrada);
  relogio_.Pausa(tempos::PausaConsultaTransferencia);
  if (Le() == 0) return Finaliza(R::SemRespostaEntrada);
  emModoAtualizacao_ = true;

  observador_.PreparaJanela();
  relogio_.Pausa(tempos::PausaAntesPronto);

  // The ready text, at the very start of a reply.
  const auto inicioEspera = relogio_.Agora();
  for (;;) {
    Le();
    if (RespostaPronto(link_.BufResposta)) break;
    if (relogio_.Agora() - inicioEspera >= tempos::EsperaProntoMaxima)
      return Finaliza(R::ProntoNaoVeio);
    relogio_.Pausa(tempos::PausaEntreLeiturasPronto);
  }
  link_.LimpaPorta();

  const ImagemPreparada& preparada = *imagem_;
  observador_.MostraProgresso(preparada.TotalBlocos);

  // Header. A reply that is no code goes on to the blocks when something was read; the tests on
  // the codes also see an earlier reply when nothing was read.
  MontaCabecalho(std::span<std::uint8_t, TamCabecalho>(link_.BufEnvio.data(), TamCabecalho),
                 preparada.TotalBlocos, preparada.SomaFirmware);
  for (int escritas = 1;; ++escritas) {
    Envia(TamCabecalho);
    relogio_.Pausa(tempos::PausaCabecalho);
    const int lidos = Le();
    const CodigoResposta codigo = ClassificaResposta(link_.BufResposta);
    if (codigo == CodigoResposta::Aceito) break;
    if (codigo == CodigoResposta::Recusado) return Finaliza(R::CabecalhoRecusado);
    if (codigo == CodigoResposta::Reenviar02) {
      if (escritas >= tempos::MaxEscritasCabecalho) return Finaliza(R::CabecalhoLimite);
      relogio_.Pausa(tempos::PausaCabecalho);
      link_.LimpaPorta();
      continue;
    }
    if (lidos == 0) return Finaliza(R::CabecalhoSemResposta);
    break;
  }

  if (const R fimBlocos = Blocos(preparada); fimBlocos != R::Sucesso) return Finaliza(fimBlocos);

  // End. Its reply is judged as the area stands: when nothing came, the last block's 06 00 is
  // still there.
  observador_.EscondeProgresso();
  link_.EnviaPacote(PacoteFim);
  relogio_.Pausa(tempos::PausaFim);
  Le();
  imagem_.reset();
  switch (ClassificaResposta(link_.BufResposta)) {
    case CodigoResposta::Aceito:
      return Finaliza(R::Sucesso);
    case CodigoResposta::Recusado:
      return Finaliza(R::FimRecusado);
    default:
      return Finaliza(R::FimSemMensagem);
  }
}

// Sends every block; Sucesso here means all blocks went and the end packet is next.
ResultadoTransferencia Transferencia::Blocos(const ImagemPreparada& imagem) {
  std::uint8_t EstadoReenvio = 0;  // the last refusal that led to a resend or a restart
  link_.BufEnvio[0] = InicioBloco;
  std::int32_t indice = 0;
  while (indice < imagem.TotalBlocos) {
    observador_.Progresso(indice);
    MontaBloco(std::span<std::uint8_t, TamPacoteBloco>(link_.BufEnvio.data(), TamPacoteBloco),
               indice, imagem.Bloco(indice));

    // Writings of this packet until the printer moves on, restarts or gives up.
    for (int reenviosBloco = 0;; ++reenviosBloco) {
      if (reenviosBloco > tempos::MaxReenviosBloco) return R::BlocoLimiteReenvios;
      Envia(TamPacoteBloco);
      int leiturasRestantes = tempos::LeiturasPorBloco;
      for (;;) {
        relogio_.Pausa(tempos::PausaAntesLeituraBloco);
        if (Le() != 0) break;
        relogio_.Pausa(tempos::PausaLeituraVaziaBloco);
        if (--leiturasRestantes == 0 || link_.ModoRede()) return R::ImpressoraNaoResponde;
      }

      const CodigoResposta codigo = ClassificaResposta(link_.BufResposta);
      if (codigo == CodigoResposta::Aceito) {
        EstadoReenvio = 0;
        ++indice;
        break;
      }
      if (codigo == CodigoResposta::Recusado) {
        return EstadoReenvio == 1   ? R::BlocoRecusado1
               : EstadoReenvio == 2 ? R::BlocoRecusado2
                                    : R::BlocoRecusado3;
      }
      if (codigo == CodigoResposta::Reiniciar) {
        if (++reinicios_ > tempos::MaxReinicios) return R::BlocoLimiteReinicios;
        relogio_.Pausa(tempos::PausaReinicio);
        link_.LimpaPorta();
        EstadoReenvio = 3;
        indice = 0;
        break;
      }
      // A resend of the same packet. A reply that is no code is no acceptance either: the block
      // is written again as after a 15 02, and the last refusal stays what it was.
      ++reenvios_;
      relogio_.Pausa(codigo == CodigoResposta::Reenviar01 ? tempos::PausaReenvio01
                                                          : tempos::PausaReenvio02e05);
      link_.LimpaPorta();
      if (codigo != CodigoResposta::Outro)
        EstadoReenvio = codigo == CodigoResposta::Reenviar02 ? 2 : 1;
    }
  }
  return R::Sucesso;
}

}  // namespace zq417
