// The identification exchange as a machine: the printer's model (asked twice: the first reply is
// not examined), then the version and date of the firmware it runs, and whether the image this
// updater carries for that model is newer (a later date; versions are never compared).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "Catalogo.h"
#include "MaquinaProtocolo.h"
#include "Quadros.h"

namespace zq417 {

namespace tempos {
// The detection pass's pause between the purge and the first model query: the link has just been
// opened, and the printer is given a moment before it is asked anything.
inline constexpr std::chrono::milliseconds PausaAntesIdentificacao{200};
// After each model or version query, before its reply is read: the time the printer is given to
// answer, so the read that follows finds the whole reply.
inline constexpr std::chrono::milliseconds PausaConsulta{100};
}  // namespace tempos

// The results of the last identification of one printer. Only the identification writes them, and
// a failure leaves what an earlier success wrote, except that a model recognised before the
// version exchange failed is kept.
struct Identificacao {
  std::int32_t ModeloDetectado = 0;  // 20001, 20002 or 20003
  std::string NomeModelo;
  std::array<char, TamVersaoImpr + 1> VersaoImpr{};  // 8 bytes and a zero nothing overwrites
  std::array<char, TamDataImpr + 1> DataImpr{};      // 19 bytes, dd/mm/yyyy first, and a zero
  // The version and date of the image the updater would send this model, which the printer's date
  // was compared with: the catalogue's, or a kit's (OfertaFirmware).
  std::string versaoOferecida;
  std::string dataOferecida;
  float DiferencaDatas = 0;  // seconds, offered date minus printer date; > 0: image is newer
  // The program has no usable image for the model: why (nothing is offered, and the printer is
  // not called up to date); empty when it has one.
  std::string semImagem;

  // The version and date as texts: up to their first zero byte.
  std::string Versao() const { return std::string(VersaoImpr.data()); }
  std::string Data() const { return std::string(DataImpr.data()); }
  // The date as shown to the user: its first ten characters.
  std::string DataCurta() const { return Data().substr(0, 10); }
  bool ImagemUtilizavel() const { return semImagem.empty(); }
  bool AtualizacaoDisponivel() const { return ImagemUtilizavel() && DiferencaDatas > 0; }
};

// How an identification ended. A link that failed under it gives no verdict: the printer may well
// be there.
enum class Deteccao { Identificada, NaoIdentificada, ConexaoPerdida };

// Where the exchange begins: a detection pass, as the worker and the command line run it, purges
// the link and gives the printer PausaAntesIdentificacao first; the bare exchange begins with its
// own purge and the first query.
enum class InicioIdentificacao { Troca, PassagemDeDeteccao };

class MaquinaIdentificacao final : public MaquinaProtocolo {
 public:
  // `anterior`: the results of the last identification, which a failure leaves in place.
  // `oferta`: the version and date offered each model; the catalogue's for a model it leaves out.
  explicit MaquinaIdentificacao(Identificacao anterior,
                                InicioIdentificacao inicio = InicioIdentificacao::Troca,
                                OfertaFirmware oferta = {});

  Acoes Trata(const Evento& evento) override;
  bool Concluiu() const override { return etapa_ == Etapa::Concluida; }

  // Once it has ended: the verdict, and the results as they now stand.
  Deteccao Veredito() const { return veredito_; }
  const Identificacao& Resultado() const { return resultado_; }

 private:
  // Where the exchange stands, in the order it goes through; each waits for one event.
  enum class Etapa {
    Parada,
    PrimeiraConsultaModelo,  // the first model query is being written
    PrimeiraRespostaModelo,  // its reply is being read, and will not be examined
    SegundaConsultaModelo,
    SegundaRespostaModelo,
    ConsultaVersao,
    RespostaVersao,
    Concluida,
  };

  static const char* NomeDa(Etapa etapa);

  Acoes Inicia();
  Acoes Escreveu(bool completa);
  Acoes Leu(const Evento& leitura);
  Acoes Conclui(Deteccao veredito);

  InicioIdentificacao inicio_;
  OfertaFirmware oferta_;
  Etapa etapa_ = Etapa::Parada;
  Identificacao resultado_;
  const ModeloImpressora* modelo_ = nullptr;  // the catalogue row of the model reply
  Deteccao veredito_ = Deteccao::NaoIdentificada;
};

}  // namespace zq417
