#include "MaquinaTransferencia.h"

#include <algorithm>

namespace zq417 {

using R = ResultadoTransferencia;
using Relato = Acao::Tipo;

MaquinaTransferencia::MaquinaTransferencia(std::shared_ptr<const ImagemPreparada> imagem,
                                           std::span<const std::uint8_t, TamDataImpr> dataImpr,
                                           ViaLink via)
    : imagem_(std::move(imagem)), via_(via) {
  std::copy(dataImpr.begin(), dataImpr.end(), dataImpr_.begin());
}

Acoes MaquinaTransferencia::Trata(const Evento& evento) {
  if (passo_ == Passo::Terminada) return {};
  switch (evento.tipo) {
    case Evento::Tipo::Inicia:
      return passo_ == Passo::Parada ? Inicia() : Acoes{};
    case Evento::Tipo::Escreveu:
      // The result of a write is not examined: one that failed shows up as a missing or unexpected
      // reply.
      return Escreveu();
    case Evento::Tipo::Leu:
      return Leu(evento);
    case Evento::Tipo::LinkFalhou:
      return FalhaLink(evento.motivo);
    case Evento::Tipo::Cancela:
      return Cancela();
  }
  return {};
}

// --- What follows each write and each read ------------------------------------------------------

Acoes MaquinaTransferencia::Escreveu() {
  switch (passo_) {
    case Passo::ConsultaVersao:
      passo_ = Passo::RespostaVersao;
      return {Acao::Pausa(tempos::PausaConsultaTransferencia), Acao::Le()};
    case Passo::Entrada:
      passo_ = Passo::RespostaEntrada;
      return {Acao::Pausa(tempos::PausaConsultaTransferencia), Acao::Le()};
    case Passo::Cabecalho:
      passo_ = Passo::RespostaCabecalho;
      return {Acao::Pausa(tempos::PausaCabecalho), Acao::Le()};
    case Passo::Bloco:
      passo_ = Passo::RespostaBloco;
      return {Acao::Pausa(tempos::PausaAntesLeituraBloco), Acao::Le()};
    case Passo::Fim:
      passo_ = Passo::RespostaFim;
      return {Acao::Pausa(tempos::PausaFim), Acao::Le()};
    default:
      return {};
  }
}

Acoes MaquinaTransferencia::Leu(const Evento& leitura) {
  switch (passo_) {
    case Passo::RespostaVersao:
      return LeuVersao(leitura);
    case Passo::RespostaEntrada:
      return LeuEntrada(leitura);
    case Passo::EsperaPronto:
      return LeuPronto(leitura);
    case Passo::RespostaCabecalho:
      return LeuCabecalho(leitura);
    case Passo::RespostaBloco:
      return LeuBloco(leitura);
    case Passo::RespostaFim:
      return LeuFim(leitura);
    default:
      return {};
  }
}

// --- Before update mode: nothing said to the printer of an update yet ---------------------------

Acoes MaquinaTransferencia::Inicia() {
  // Does the printer still answer?
  passo_ = Passo::ConsultaVersao;
  return {Acao::Escreve(ConsultaVersao)};
}

Acoes MaquinaTransferencia::LeuVersao(const Evento& leitura) {
  if (leitura.lidos == 0) return Termina(R::SemRespostaVersao);
  // Update entry, with the date field the printer reported.
  MontaEntrada(std::span(pacote_).first<TamEntrada>(), dataImpr_);
  passo_ = Passo::Entrada;
  return {Acao::Limpa(), Acao::EscreveSemVolta(std::span(pacote_).first<TamEntrada>())};
}

Acoes MaquinaTransferencia::Cancela() {
  // Called off now, or never: once the entry packet is written the printer waits for its image.
  // While it is being asked for, a Cancela is the driver's word that it was not written.
  switch (passo_) {
    case Passo::Parada:
    case Passo::ConsultaVersao:
    case Passo::RespostaVersao:
    case Passo::Entrada:
      return Termina(R::Cancelada);
    default:
      return {};
  }
}

Acoes MaquinaTransferencia::LeuEntrada(const Evento& leitura) {
  if (leitura.lidos == 0) return Termina(R::SemRespostaEntrada);
  emModoAtualizacao_ = true;
  // The wait for the ready text starts once the erase has had its time.
  prazoPronto_ = leitura.agora + tempos::PausaAntesPronto + tempos::EsperaProntoMaxima;
  passo_ = Passo::EsperaPronto;
  return {Acao::Relata(Relato::EntrouEmModoAtualizacao), Acao::Pausa(tempos::PausaAntesPronto),
          Acao::Le()};
}

// --- Update mode: the ready text, the header, the blocks and the end ----------------------------

Acoes MaquinaTransferencia::LeuPronto(const Evento& leitura) {
  // The ready text counts only at the very start of a reply.
  if (!RespostaPronto(leitura.area)) {
    if (leitura.agora >= prazoPronto_) return Termina(R::ProntoNaoVeio);
    return {Acao::Pausa(tempos::PausaEntreLeiturasPronto), Acao::Le()};
  }
  MontaCabecalho(std::span(pacote_).first<TamCabecalho>(), imagem_->TotalBlocos,
                 imagem_->SomaFirmware);
  escritasCabecalho_ = 1;
  passo_ = Passo::Cabecalho;
  return {Acao::Limpa(), Acao::Relata(Relato::ImpressoraPronta, imagem_->TotalBlocos),
          Acao::Escreve(std::span(pacote_).first<TamCabecalho>())};
}

Acoes MaquinaTransferencia::LeuCabecalho(const Evento& leitura) {
  // A reply that is no code goes on to the blocks when something was read. The codes are tested
  // on the area as it stands, so after a read that brought nothing they see an earlier reply:
  // at the first writing the ready text, which is no code.
  switch (ClassificaResposta(leitura.area)) {
    case CodigoResposta::Aceito:
      break;
    case CodigoResposta::Recusado:
      return Termina(R::CabecalhoRecusado);
    case CodigoResposta::Reenviar02:
      if (escritasCabecalho_ >= tempos::MaxEscritasCabecalho) return Termina(R::CabecalhoLimite);
      ++escritasCabecalho_;
      passo_ = Passo::Cabecalho;
      return {Acao::Pausa(tempos::PausaCabecalho), Acao::Limpa(),
              Acao::Escreve(std::span(pacote_).first<TamCabecalho>())};
    default:
      if (leitura.lidos == 0) return Termina(R::CabecalhoSemResposta);
      break;
  }
  EstadoReenvio_ = UltimaRecusa::Nenhuma;
  indice_ = 0;
  return EnviaBloco();
}

Acoes MaquinaTransferencia::EnviaBloco() {
  if (indice_ >= imagem_->TotalBlocos) {
    passo_ = Passo::Fim;
    return {Acao::Relata(Relato::BlocosEnviados), Acao::Escreve(PacoteFim)};
  }
  Acoes acoes{Acao::Relata(Relato::EnviandoBloco, indice_)};
  MontaBloco(pacote_, indice_, imagem_->Bloco(indice_));
  reenviosBloco_ = 0;
  acoes += EscreveBloco();
  return acoes;
}

Acoes MaquinaTransferencia::EscreveBloco() {
  if (reenviosBloco_ > tempos::MaxReenviosBloco) return Termina(R::BlocoLimiteReenvios);
  leiturasRestantes_ =
      via_ == ViaLink::Rede ? tempos::LeiturasPorBlocoRede : tempos::LeiturasPorBloco;
  passo_ = Passo::Bloco;
  return {Acao::Escreve(pacote_)};
}

Acoes MaquinaTransferencia::LeuBloco(const Evento& leitura) {
  if (leitura.lidos == 0) {
    Acoes acoes{Acao::Pausa(tempos::PausaLeituraVaziaBloco)};
    if (--leiturasRestantes_ == 0) {
      acoes += Termina(R::ImpressoraNaoResponde);
    } else {
      acoes.Poe(Acao::Pausa(tempos::PausaAntesLeituraBloco));
      acoes.Poe(Acao::Le());
    }
    return acoes;
  }

  const CodigoResposta codigo = ClassificaResposta(leitura.area);
  switch (codigo) {
    case CodigoResposta::Aceito:
      EstadoReenvio_ = UltimaRecusa::Nenhuma;
      ++indice_;
      return EnviaBloco();

    case CodigoResposta::Recusado:
      switch (EstadoReenvio_) {
        case UltimaRecusa::Reenvio01ou05:
          return Termina(R::BlocoRecusado1);
        case UltimaRecusa::Reenvio02:
          return Termina(R::BlocoRecusado2);
        case UltimaRecusa::Nenhuma:
        case UltimaRecusa::Reinicio:
          return Termina(R::BlocoRecusado3);
      }
      return Termina(R::BlocoRecusado3);

    case CodigoResposta::Reiniciar: {
      if (++reinicios_ > tempos::MaxReinicios) return Termina(R::BlocoLimiteReinicios);
      Acoes acoes{Acao::Pausa(tempos::PausaReinicio), Acao::Limpa()};
      EstadoReenvio_ = UltimaRecusa::Reinicio;
      indice_ = 0;
      acoes += EnviaBloco();
      return acoes;
    }

    default: {
      // The same packet again. A reply that is no code is no acceptance either: the block is
      // written again as after a 15 02, and the last refusal stays what it was.
      ++reenvios_;
      ++reenviosBloco_;
      Acoes acoes{Acao::Pausa(codigo == CodigoResposta::Reenviar01 ? tempos::PausaReenvio01
                                                                   : tempos::PausaReenvio02e05),
                  Acao::Limpa()};
      if (codigo == CodigoResposta::Reenviar02)
        EstadoReenvio_ = UltimaRecusa::Reenvio02;
      else if (codigo != CodigoResposta::Outro)
        EstadoReenvio_ = UltimaRecusa::Reenvio01ou05;
      acoes += EscreveBloco();
      return acoes;
    }
  }
}

Acoes MaquinaTransferencia::LeuFim(const Evento& leitura) {
  // Judged as the area stands: when nothing came, the last block's 06 00 is still there.
  switch (ClassificaResposta(leitura.area)) {
    case CodigoResposta::Aceito:
      return Termina(R::Sucesso);
    case CodigoResposta::Recusado:
      return Termina(R::FimRecusado);
    default:
      return Termina(R::FimSemMensagem);
  }
}

Acoes MaquinaTransferencia::FalhaLink(std::string_view motivo) {
  // Nothing more reaches the printer. Past the entry packet's answer it waits in update mode.
  motivoFalhaLink_ = std::string(motivo);
  return Termina(emModoAtualizacao_ ? R::ConexaoPerdidaEmModo : R::ConexaoPerdida);
}

Acoes MaquinaTransferencia::Termina(ResultadoTransferencia resultado) {
  resultado_ = resultado;
  passo_ = Passo::Terminada;
  imagem_.reset();  // released at every end
  return {Acao::Fim()};
}

}  // namespace zq417
