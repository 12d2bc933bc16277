#include "MaquinaTransferencia.h"

#include <algorithm>

namespace zq417 {

using R = ResultadoTransferencia;

MaquinaTransferencia::MaquinaTransferencia(std::shared_ptr<const ImagemPreparada> imagem,
                                           std::span<const std::uint8_t, TamDataImpr> dataImpr,
                                           ViaLink via)
    : imagem_(std::move(imagem)), via_(via) {
  std::copy(dataImpr.begin(), dataImpr.end(), dataImpr_.begin());
}

Acoes MaquinaTransferencia::Trata(const Evento& evento) {
  switch (evento.tipo) {
    case Evento::Tipo::Inicia:
      if (etapa_ == Etapa::Parada) return Inicia();
      break;
    case Evento::Tipo::Escreveu:
      // The result of a write is not examined: one that failed shows up as a missing or unexpected
      // reply.
      if (Escrevendo()) return Escreveu();
      break;
    case Evento::Tipo::Leu:
      if (Lendo()) return Leu(evento);
      break;
    case Evento::Tipo::LinkFalhou:
      if (Escrevendo() || Lendo()) return FalhaLink(evento.motivo);
      break;
    case Evento::Tipo::Cancela:
      return Cancela();
  }
  RecusaEvento("MaquinaTransferencia", NomeDa(etapa_), evento.tipo);
}

bool MaquinaTransferencia::Escrevendo() const {
  switch (etapa_) {
    case Etapa::ConsultaVersao:
    case Etapa::Entrada:
    case Etapa::Cabecalho:
    case Etapa::Bloco:
    case Etapa::QuadroFim:
      return true;
    default:
      return false;
  }
}

bool MaquinaTransferencia::Lendo() const {
  switch (etapa_) {
    case Etapa::RespostaVersao:
    case Etapa::RespostaEntrada:
    case Etapa::EsperaPronto:
    case Etapa::RespostaCabecalho:
    case Etapa::RespostaBloco:
    case Etapa::RespostaFim:
      return true;
    default:
      return false;
  }
}

const char* MaquinaTransferencia::NomeDa(Etapa etapa) {
  switch (etapa) {
    case Etapa::Parada:
      return "Parada";
    case Etapa::ConsultaVersao:
      return "ConsultaVersao";
    case Etapa::RespostaVersao:
      return "RespostaVersao";
    case Etapa::Entrada:
      return "Entrada";
    case Etapa::RespostaEntrada:
      return "RespostaEntrada";
    case Etapa::EsperaPronto:
      return "EsperaPronto";
    case Etapa::Cabecalho:
      return "Cabecalho";
    case Etapa::RespostaCabecalho:
      return "RespostaCabecalho";
    case Etapa::Bloco:
      return "Bloco";
    case Etapa::RespostaBloco:
      return "RespostaBloco";
    case Etapa::QuadroFim:
      return "QuadroFim";
    case Etapa::RespostaFim:
      return "RespostaFim";
    case Etapa::Concluida:
      return "Concluida";
  }
  return "?";
}

// --- What follows each write and each read ------------------------------------------------------

namespace {

// The reply to every packet from the entry on: a code, which may come late.
const Leitura CodigoEmModo = Leitura::Codigo(tempos::LimiteRespostaRedeEmModo);

}  // namespace

Acoes MaquinaTransferencia::Escreveu() {
  switch (etapa_) {
    case Etapa::ConsultaVersao:
      etapa_ = Etapa::RespostaVersao;
      return Acoes({Pausa(tempos::PausaConsultaTransferencia)},
                   Acao::Le(Leitura::Texto(TamRespostaVersao, tempos::LimiteRespostaRede)));
    case Etapa::Entrada:
      etapa_ = Etapa::RespostaEntrada;
      return Acoes({Pausa(tempos::PausaConsultaTransferencia)}, Acao::Le(CodigoEmModo));
    case Etapa::Cabecalho:
      etapa_ = Etapa::RespostaCabecalho;
      return Acoes({Pausa(tempos::PausaCabecalho)}, Acao::Le(CodigoEmModo));
    case Etapa::Bloco:
      etapa_ = Etapa::RespostaBloco;
      return Acoes({Pausa(tempos::PausaAntesLeituraBloco)}, Acao::Le(CodigoEmModo));
    default:  // Etapa::QuadroFim
      etapa_ = Etapa::RespostaFim;
      return Acoes({Pausa(tempos::PausaFim)}, Acao::Le(CodigoEmModo));
  }
}

Acoes MaquinaTransferencia::Leu(const Evento& leitura) {
  switch (etapa_) {
    case Etapa::RespostaVersao:
      return LeuVersao(leitura);
    case Etapa::RespostaEntrada:
      return LeuEntrada(leitura);
    case Etapa::EsperaPronto:
      return LeuPronto(leitura);
    case Etapa::RespostaCabecalho:
      return LeuCabecalho(leitura);
    case Etapa::RespostaBloco:
      return LeuBloco(leitura);
    default:  // Etapa::RespostaFim
      return LeuFim(leitura);
  }
}

// --- Before update mode: nothing said to the printer of an update yet ---------------------------

Acoes MaquinaTransferencia::Inicia() {
  // Does the printer still answer?
  etapa_ = Etapa::ConsultaVersao;
  return Acao::Escreve(ConsultaVersao);
}

Acoes MaquinaTransferencia::LeuVersao(const Evento& leitura) {
  if (leitura.lidos == 0) return Conclui(R::SemRespostaVersao);
  // Update entry, with the date field the printer reported.
  MontaEntrada(std::span(quadro_).first<TamEntrada>(), dataImpr_);
  etapa_ = Etapa::Entrada;
  return Acoes({Passo::Limpa()}, Acao::EscreveSemVolta(std::span(quadro_).first<TamEntrada>()));
}

Acoes MaquinaTransferencia::Cancela() {
  // Called off now, or never: once the entry packet is written the printer waits for its image.
  // While it is being asked for, a Cancela is the driver's word that it was not written.
  switch (etapa_) {
    case Etapa::Parada:
    case Etapa::ConsultaVersao:
    case Etapa::RespostaVersao:
    case Etapa::Entrada:
      return Conclui(R::Cancelada);
    default:
      return {};
  }
}

Acoes MaquinaTransferencia::LeuEntrada(const Evento& leitura) {
  if (leitura.lidos == 0) return Conclui(R::SemRespostaEntrada);
  emModoAtualizacao_ = true;
  // The wait for the ready text starts once the erase has had its time.
  const Passo antesPronto = Pausa(tempos::PausaAntesPronto);
  prazoPronto_ = leitura.agora + antesPronto.duracao + tempos::EsperaProntoMaxima;
  etapa_ = Etapa::EsperaPronto;
  return Acoes({Passo::Relata(Relato::Tipo::EntrouEmModoAtualizacao), antesPronto},
               Acao::Le(Leitura::Pronto(tempos::EsperaProntoMaxima)));
}

// --- Update mode: the ready text, the header, the blocks and the end ----------------------------

Acoes MaquinaTransferencia::LeuPronto(const Evento& leitura) {
  // The ready text counts only at the very start of a reply, over either link: a network read
  // hands over the ready text, or a reply that cannot be it, and waits for its rest up to the
  // bound.
  if (!RespostaPronto(leitura.area)) {
    if (leitura.agora >= prazoPronto_) return Conclui(R::ProntoNaoVeio);
    const Instante proxima = leitura.agora + tempos::PausaEntreLeiturasPronto;
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(prazoPronto_ - proxima, Instante::duration::zero()));
    return Acoes({Pausa(tempos::PausaEntreLeiturasPronto)}, Acao::Le(Leitura::Pronto(resta)));
  }
  MontaCabecalho(std::span(quadro_).first<TamCabecalho>(), imagem_->TotalBlocos,
                 imagem_->SomaFirmware);
  escritasCabecalho_ = 1;
  etapa_ = Etapa::Cabecalho;
  return Acoes(
      {Passo::Limpa(), Passo::Relata(Relato::Tipo::ImpressoraPronta, imagem_->TotalBlocos)},
      Acao::Escreve(std::span(quadro_).first<TamCabecalho>()));
}

Acoes MaquinaTransferencia::LeuCabecalho(const Evento& leitura) {
  // A reply that is no code goes on to the blocks when something was read. The codes are tested
  // on the area as it stands, so after a read that brought nothing they see an earlier reply:
  // at the first writing the ready text, which is no code.
  switch (ClassificaResposta(leitura.area)) {
    case CodigoResposta::Aceito:
      break;
    case CodigoResposta::Recusado:
      return Conclui(R::CabecalhoRecusado);
    case CodigoResposta::Reenviar02:
      if (escritasCabecalho_ >= tempos::MaxEscritasCabecalho) return Conclui(R::CabecalhoLimite);
      ++escritasCabecalho_;
      etapa_ = Etapa::Cabecalho;
      return Acoes({Pausa(tempos::PausaCabecalho), Passo::Limpa()},
                   Acao::Escreve(std::span(quadro_).first<TamCabecalho>()));
    default:
      if (leitura.lidos == 0) return Conclui(R::CabecalhoSemResposta);
      break;
  }
  EstadoReenvio_ = UltimaRecusa::Nenhuma;
  indice_ = 0;
  return EnviaBloco();
}

Acoes MaquinaTransferencia::EnviaBloco() {
  if (indice_ >= imagem_->TotalBlocos) {
    etapa_ = Etapa::QuadroFim;
    return Acoes({Passo::Relata(Relato::Tipo::BlocosEnviados)}, Acao::Escreve(QuadroFim));
  }
  MontaBloco(quadro_, indice_, imagem_->Bloco(indice_));
  reenviosBloco_ = 0;
  return Acoes({Passo::Relata(Relato::Tipo::EnviandoBloco, indice_)}, EscreveBloco());
}

Acoes MaquinaTransferencia::EscreveBloco() {
  if (reenviosBloco_ > tempos::MaxReenviosBloco) return Conclui(R::BlocoLimiteReenvios);
  leiturasRestantes_ =
      via_ == ViaLink::Rede ? tempos::LeiturasPorBlocoRede : tempos::LeiturasPorBloco;
  etapa_ = Etapa::Bloco;
  return Acao::Escreve(quadro_);
}

Acoes MaquinaTransferencia::LeuBloco(const Evento& leitura) {
  if (leitura.lidos == 0) {
    if (--leiturasRestantes_ == 0)
      return Acoes({Pausa(tempos::PausaLeituraVaziaBloco)}, Conclui(R::ImpressoraNaoResponde));
    return Acoes({Pausa(tempos::PausaLeituraVaziaBloco), Pausa(tempos::PausaAntesLeituraBloco)},
                 Acao::Le(CodigoEmModo));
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
          return Conclui(R::BlocoRecusado1);
        case UltimaRecusa::Reenvio02:
          return Conclui(R::BlocoRecusado2);
        case UltimaRecusa::Nenhuma:
        case UltimaRecusa::Reinicio:
          return Conclui(R::BlocoRecusado3);
      }
      return Conclui(R::BlocoRecusado3);

    case CodigoResposta::Reiniciar: {
      if (++reinicios_ > tempos::MaxReinicios) return Conclui(R::BlocoLimiteReinicios);
      EstadoReenvio_ = UltimaRecusa::Reinicio;
      indice_ = 0;
      return Acoes({Pausa(tempos::PausaReinicio), Passo::Limpa()}, EnviaBloco());
    }

    default: {
      // The same packet again. A reply that is no code is no acceptance either: the block is
      // written again as after a 15 02, and the last refusal stays what it was.
      ++reenvios_;
      ++reenviosBloco_;
      if (codigo == CodigoResposta::Reenviar02)
        EstadoReenvio_ = UltimaRecusa::Reenvio02;
      else if (codigo != CodigoResposta::Outro)
        EstadoReenvio_ = UltimaRecusa::Reenvio01ou05;
      const auto pausa =
          codigo == CodigoResposta::Reenviar01 ? tempos::PausaReenvio01 : tempos::PausaReenvio02e05;
      return Acoes({Pausa(pausa), Passo::Limpa()}, EscreveBloco());
    }
  }
}

Acoes MaquinaTransferencia::LeuFim(const Evento& leitura) {
  // Judged as the area stands: when nothing came, the last block's 06 00 is still there.
  switch (ClassificaResposta(leitura.area)) {
    case CodigoResposta::Aceito:
      return Conclui(R::Sucesso);
    case CodigoResposta::Recusado:
      return Conclui(R::FimRecusado);
    default:
      return Conclui(R::FimSemMensagem);
  }
}

Passo MaquinaTransferencia::Pausa(std::chrono::milliseconds pausa) const {
  return Passo::Pausa(via_ == ViaLink::Rede ? tempos::PausaNaRede(pausa) : pausa);
}

Acoes MaquinaTransferencia::FalhaLink(std::string_view motivo) {
  // Nothing more reaches the printer. Past the entry packet's answer it waits in update mode;
  // between the packet and its answer, it may.
  motivoFalhaLink_ = std::string(motivo);
  if (emModoAtualizacao_) return Conclui(R::ConexaoPerdidaEmModo);
  if (etapa_ == Etapa::RespostaEntrada) return Conclui(R::ConexaoPerdidaNaEntrada);
  return Conclui(R::ConexaoPerdida);
}

Acoes MaquinaTransferencia::Conclui(ResultadoTransferencia resultado) {
  resultado_ = resultado;
  etapa_ = Etapa::Concluida;
  imagem_.reset();  // released at every end
  return Acao::Conclusao();
}

}  // namespace zq417
