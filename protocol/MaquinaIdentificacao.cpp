#include "MaquinaIdentificacao.h"

#include "Datas.h"

namespace zq417 {

MaquinaIdentificacao::MaquinaIdentificacao(Identificacao anterior, InicioIdentificacao inicio,
                                           OfertaFirmware oferta)
    : inicio_(inicio), oferta_(std::move(oferta)), resultado_(std::move(anterior)) {}

Acoes MaquinaIdentificacao::Trata(const Evento& evento) {
  if (passo_ == Passo::Terminada) return {};
  switch (evento.tipo) {
    case Evento::Tipo::Inicia:
      return passo_ == Passo::Parada ? Inicia() : Acoes{};
    case Evento::Tipo::Escreveu:
      return Escreveu(evento.escritaCompleta);
    case Evento::Tipo::Leu:
      return Leu(evento);
    case Evento::Tipo::LinkFalhou:
      return Termina(Deteccao::ConexaoPerdida);
    case Evento::Tipo::Cancela:
      // Nothing calls an identification off: it is short, and a worker waits for its end.
      return {};
  }
  return {};
}

Acoes MaquinaIdentificacao::Inicia() {
  Acoes acoes;
  if (inicio_ == InicioIdentificacao::PassagemDeDeteccao) {
    acoes.Poe(Acao::Limpa());
    acoes.Poe(Acao::Pausa(tempos::PausaAntesIdentificacao));
  }
  // The first answer to the model query is not examined: a printer may miss the first query.
  acoes.Poe(Acao::Limpa());
  acoes.Poe(Acao::Escreve(ConsultaModelo));
  passo_ = Passo::PrimeiraConsultaModelo;
  return acoes;
}

Acoes MaquinaIdentificacao::Escreveu(bool completa) {
  // A query that did not go out whole ends the exchange: the printer cannot have answered it.
  if (!completa) return Termina(Deteccao::NaoIdentificada);
  switch (passo_) {
    case Passo::PrimeiraConsultaModelo:
      passo_ = Passo::PrimeiraRespostaModelo;
      break;
    case Passo::SegundaConsultaModelo:
      passo_ = Passo::SegundaRespostaModelo;
      break;
    case Passo::ConsultaVersao:
      passo_ = Passo::RespostaVersao;
      break;
    default:
      return {};
  }
  return {Acao::Pausa(tempos::PausaConsulta), Acao::Le()};
}

Acoes MaquinaIdentificacao::Leu(const Evento& leitura) {
  switch (passo_) {
    case Passo::PrimeiraRespostaModelo:
      passo_ = Passo::SegundaConsultaModelo;
      return {Acao::Escreve(ConsultaModelo)};

    case Passo::SegundaRespostaModelo: {
      // Nothing read: the area still holds the first reply, which must not pass for this one.
      if (leitura.lidos == 0 || leitura.area.size() < 6) return Termina(Deteccao::NaoIdentificada);
      modelo_ = ModeloPorEtiqueta(leitura.area.first<6>());
      if (modelo_ == nullptr) return Termina(Deteccao::NaoIdentificada);
      resultado_.ModeloDetectado = modelo_->Codigo;
      resultado_.NomeModelo = std::string(modelo_->Nome);
      passo_ = Passo::ConsultaVersao;
      return {Acao::Escreve(ConsultaVersao)};
    }

    case Passo::RespostaVersao: {
      // Without a version reply the area still holds the model reply, whose bytes would pass for
      // a version and a date and travel back to the printer on update: no reply, no
      // identification.
      constexpr std::size_t Examinados = InicioDataResposta + TamDataImpr;
      if (leitura.lidos == 0 || leitura.area.size() < Examinados)
        return Termina(Deteccao::NaoIdentificada);
      CopiaVersaoEData(leitura.area.first<Examinados>(),
                       std::span(resultado_.VersaoImpr).first<TamVersaoImpr>(),
                       std::span(resultado_.DataImpr).first<TamDataImpr>());
      // The date compared is that of the image the updater would send.
      resultado_.versaoOferecida = std::string(modelo_->Versao);
      resultado_.dataOferecida = std::string(modelo_->DataVersao);
      for (const VersaoOfertada& v : oferta_)
        if (v.codigo == modelo_->Codigo) {
          resultado_.versaoOferecida = v.versao;
          resultado_.dataOferecida = v.data;
        }
      resultado_.DiferencaDatas = DiferencaEntreDatas(
          resultado_.dataOferecida, std::string_view(resultado_.DataImpr.data(), TamDataImpr));
      return Termina(Deteccao::Identificada);
    }

    default:
      return {};
  }
}

Acoes MaquinaIdentificacao::Termina(Deteccao veredito) {
  veredito_ = veredito;
  passo_ = Passo::Terminada;
  return {Acao::Fim()};
}

}  // namespace zq417
