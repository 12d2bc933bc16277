#include "MaquinaIdentificacao.h"

#include <algorithm>

#include "Datas.h"

namespace zq417 {

MaquinaIdentificacao::MaquinaIdentificacao(Identificacao anterior, InicioIdentificacao inicio,
                                           OfertaFirmware oferta)
    : inicio_(inicio), oferta_(std::move(oferta)), resultado_(std::move(anterior)) {}

Acoes MaquinaIdentificacao::Trata(const Evento& evento) {
  const bool escrevendo = etapa_ == Etapa::PrimeiraConsultaModelo ||
                          etapa_ == Etapa::SegundaConsultaModelo || etapa_ == Etapa::ConsultaVersao;
  const bool lendo = etapa_ == Etapa::PrimeiraRespostaModelo ||
                     etapa_ == Etapa::SegundaRespostaModelo || etapa_ == Etapa::RespostaVersao;
  switch (evento.tipo) {
    case Evento::Tipo::Inicia:
      if (etapa_ == Etapa::Parada) return Inicia();
      break;
    case Evento::Tipo::Escreveu:
      if (escrevendo) return Escreveu(evento.escritaCompleta);
      break;
    case Evento::Tipo::Leu:
      if (lendo) return Leu(evento);
      break;
    case Evento::Tipo::LinkFalhou:
      if (escrevendo || lendo) return Conclui(Deteccao::ConexaoPerdida);
      break;
    case Evento::Tipo::Cancela:
      // Nothing calls an identification off: it is short, and a worker waits for its end.
      return {};
  }
  RecusaEvento("MaquinaIdentificacao", NomeDa(etapa_), evento.tipo);
}

const char* MaquinaIdentificacao::NomeDa(Etapa etapa) {
  switch (etapa) {
    case Etapa::Parada:
      return "Parada";
    case Etapa::PrimeiraConsultaModelo:
      return "PrimeiraConsultaModelo";
    case Etapa::PrimeiraRespostaModelo:
      return "PrimeiraRespostaModelo";
    case Etapa::SegundaConsultaModelo:
      return "SegundaConsultaModelo";
    case Etapa::SegundaRespostaModelo:
      return "SegundaRespostaModelo";
    case Etapa::ConsultaVersao:
      return "ConsultaVersao";
    case Etapa::RespostaVersao:
      return "RespostaVersao";
    case Etapa::Concluida:
      return "Concluida";
  }
  return "?";
}

Acoes MaquinaIdentificacao::Inicia() {
  etapa_ = Etapa::PrimeiraConsultaModelo;
  // The first answer to the model query is not examined: a printer may miss the first query.
  const Acoes troca({Passo::Limpa()}, Acao::Escreve(ConsultaModelo));
  if (inicio_ == InicioIdentificacao::Troca) return troca;
  return Acoes({Passo::Limpa(), Passo::Pausa(tempos::PausaAntesIdentificacao)}, troca);
}

Acoes MaquinaIdentificacao::Escreveu(bool completa) {
  // A query that did not go out whole ends the exchange: the printer cannot have answered it.
  if (!completa) return Conclui(Deteccao::NaoIdentificada);
  int texto = TamEtiqueta;
  switch (etapa_) {
    case Etapa::PrimeiraConsultaModelo:
      etapa_ = Etapa::PrimeiraRespostaModelo;
      break;
    case Etapa::SegundaConsultaModelo:
      etapa_ = Etapa::SegundaRespostaModelo;
      break;
    default:  // Etapa::ConsultaVersao
      etapa_ = Etapa::RespostaVersao;
      texto = TamRespostaVersao;
      break;
  }
  return Acoes({Passo::Pausa(tempos::PausaConsulta)},
               Acao::Le(Leitura::Texto(texto, tempos::LimiteRespostaRede)));
}

Acoes MaquinaIdentificacao::Leu(const Evento& leitura) {
  switch (etapa_) {
    case Etapa::PrimeiraRespostaModelo:
      etapa_ = Etapa::SegundaConsultaModelo;
      return Acao::Escreve(ConsultaModelo);

    case Etapa::SegundaRespostaModelo: {
      // Nothing read: the area still holds the first reply, which must not pass for this one.
      if (leitura.lidos == 0 || leitura.area.size() < TamEtiqueta)
        return Conclui(Deteccao::NaoIdentificada);
      modelo_ = ModeloPorEtiqueta(leitura.area.first<TamEtiqueta>());
      if (modelo_ == nullptr) return Conclui(Deteccao::NaoIdentificada);
      resultado_.ModeloDetectado = modelo_->Codigo;
      resultado_.NomeModelo = std::string(modelo_->Nome);
      etapa_ = Etapa::ConsultaVersao;
      return Acao::Escreve(ConsultaVersao);
    }

    default: {  // Etapa::RespostaVersao
      // Without a version reply the area still holds the model reply, whose bytes would pass for
      // a version and a date and travel back to the printer on update: no reply, no
      // identification.
      if (leitura.lidos == 0) return Conclui(Deteccao::NaoIdentificada);
      // A network reply is the text alone: one ended by a line end is shorter, and what it does
      // not hold is no text (zero bytes), never what an earlier reply left.
      std::array<std::uint8_t, TamRespostaVersao> texto{};
      std::copy_n(leitura.area.begin(), std::min(leitura.area.size(), texto.size()), texto.begin());
      CopiaVersaoEData(texto, std::span(resultado_.VersaoImpr).first<TamVersaoImpr>(),
                       std::span(resultado_.DataImpr).first<TamDataImpr>());
      // The date compared is that of the image the updater would send.
      resultado_.versaoOferecida = std::string(modelo_->Versao);
      resultado_.dataOferecida = std::string(modelo_->DataVersao);
      resultado_.semImagem.clear();
      for (const VersaoOfertada& v : oferta_)
        if (v.codigo == modelo_->Codigo) {
          resultado_.versaoOferecida = v.versao;
          resultado_.dataOferecida = v.data;
          resultado_.semImagem = v.semImagem;
        }
      if (!resultado_.semImagem.empty()) {
        // No image, no date to compare with: neither an offer nor "up to date".
        resultado_.versaoOferecida.clear();
        resultado_.dataOferecida.clear();
        resultado_.DiferencaDatas = 0;
        return Conclui(Deteccao::Identificada);
      }
      resultado_.DiferencaDatas = DiferencaEntreDatas(
          resultado_.dataOferecida, std::string_view(resultado_.DataImpr.data(), TamDataImpr));
      return Conclui(Deteccao::Identificada);
    }
  }
}

Acoes MaquinaIdentificacao::Conclui(Deteccao veredito) {
  veredito_ = veredito;
  etapa_ = Etapa::Concluida;
  return Acao::Conclusao();
}

}  // namespace zq417
