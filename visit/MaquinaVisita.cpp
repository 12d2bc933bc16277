#include "MaquinaVisita.h"

#include "common/Citacao.h"
#include "update/Textos.h"

namespace zq417 {

using R = ResultadoTransferencia;
using C = ResultadoComando;
using T = EventoVisita::Tipo;

// --- Events --------------------------------------------------------------------------------------

EventoVisita EventoVisita::Conectou(bool ok, bool nova, std::string motivo, Instante agora) {
  EventoVisita e{Tipo::Conectou, agora};
  e.sim = ok;
  e.nova = nova;
  e.motivo = std::move(motivo);
  return e;
}

EventoVisita EventoVisita::Conduziu(bool chamadaFora, Instante agora) {
  EventoVisita e{Tipo::Conduziu, agora};
  e.sim = chamadaFora;
  return e;
}

EventoVisita EventoVisita::ImagemPronta(ImagemParaEnvio imagem, Instante agora) {
  EventoVisita e{Tipo::ImagemPronta, agora};
  e.imagem = std::move(imagem);
  return e;
}

EventoVisita EventoVisita::Respondeu(bool sim, Instante agora,
                                     std::optional<Identificacao> identificacao) {
  EventoVisita e{Tipo::Respondeu, agora};
  e.sim = sim;
  e.identificacao = std::move(identificacao);
  return e;
}

EventoVisita EventoVisita::Relatou(const Relato& relato, Instante agora) {
  EventoVisita e{Tipo::Relatou, agora};
  e.relato = relato;
  return e;
}

// --- The machine ---------------------------------------------------------------------------------

namespace {

PassoVisita PassoDe(PassoVisita::Tipo tipo) {
  return {tipo, {}};
}

PassoVisita Mostra(ProgressoVisita::Tipo tipo, int numero = 0) {
  return {PassoVisita::Tipo::Mostra, {tipo, numero}};
}

AcaoVisita AcaoDe(AcaoVisita::Tipo tipo) {
  AcaoVisita a;
  a.tipo = tipo;
  return a;
}

AcaoVisita Conduz(MaquinaProtocolo& maquina) {
  AcaoVisita a = AcaoDe(AcaoVisita::Tipo::Conduz);
  a.maquina = &maquina;
  return a;
}

ProgressoVisita ProgressoDe(const Relato& relato) {
  using P = ProgressoVisita::Tipo;
  switch (relato.tipo) {
    case Relato::Tipo::EntrouEmModoAtualizacao:
      return {P::Entrou, 0};
    case Relato::Tipo::ImpressoraPronta:
      return {P::Pronta, relato.numero};
    case Relato::Tipo::EnviandoBloco:
      return {P::Bloco, relato.numero};
    case Relato::Tipo::BlocosEnviados:
      break;
  }
  return {P::BlocosEnviados, 0};
}

// --verify: a printer restarts with its new firmware after a good update. It is looked for again
// once a second (a restart takes a few seconds, and each look opens the link anew) until a minute
// has passed, far longer than any healthy restart.
constexpr std::chrono::milliseconds EsperaVoltaMaxima{60000};
constexpr std::chrono::milliseconds PausaEntreProcurasVolta{1000};

}  // namespace

MaquinaVisita::MaquinaVisita(OpcoesVisita opcoes) : opcoes_(std::move(opcoes)) {
  relatorio_.alvo = opcoes_.alvo;
  relatorio_.serial = opcoes_.serial;
}

MaquinaVisita::MaquinaVisita(OpcoesVisita opcoes, const Identificacao& identificacao)
    : MaquinaVisita(std::move(opcoes)) {
  id_ = identificacao;
  identificadaJa_ = true;
}

AcoesVisita MaquinaVisita::Trata(const EventoVisita& e) {
  switch (e.tipo) {
    case T::Inicia:
      if (etapa_ == Etapa::Parada) return Inicia();
      break;
    case T::Parar:
      if (etapa_ != Etapa::Concluida) return Parar();
      break;
    case T::Conectou:
      if (etapa_ == Etapa::Conectando) return Conectou(e);
      if (etapa_ == Etapa::Ligando) return Ligou(e);
      if (etapa_ == Etapa::ProcurandoVolta) {
        if (!e.sim) return ProcuraDeNovo(e.agora);
        identificacao_ = std::make_unique<MaquinaIdentificacao>(
            Identificacao{}, InicioIdentificacao::PassagemDeDeteccao, opcoes_.oferta);
        return Pede(Etapa::IdentificandoVolta, Conduz(*identificacao_));
      }
      break;
    case T::Conduziu:
      if (etapa_ == Etapa::Identificando) return Identificou();
      if (etapa_ == Etapa::Transferindo) return Transferiu(e);
      if (etapa_ == Etapa::IdentificandoVolta) return Voltou(e);
      break;
    case T::ImagemPronta:
      if (etapa_ == Etapa::Planejando) return Planejou(e);
      if (etapa_ == Etapa::PreparandoImagem) return ImagemPronta(e);
      break;
    case T::Respondeu:
    case T::ImpressoraMudou:
      if (etapa_ == Etapa::Confirmando) return Respondeu(e);
      break;
    case T::Entrando:
    case T::Relatou:
      if (etapa_ == Etapa::Transferindo) return Durante(e);
      break;
    case T::Esperou:
      if (etapa_ == Etapa::EsperandoVolta)
        return Pede(Etapa::ProcurandoVolta, AcaoDe(AcaoVisita::Tipo::Conecta));
      break;
  }
  Recusa(e);
}

const char* MaquinaVisita::NomeDa(Etapa etapa) {
  switch (etapa) {
    case Etapa::Parada:
      return "Parada";
    case Etapa::Conectando:
      return "Conectando";
    case Etapa::Identificando:
      return "Identificando";
    case Etapa::Planejando:
      return "Planejando";
    case Etapa::Confirmando:
      return "Confirmando";
    case Etapa::PreparandoImagem:
      return "PreparandoImagem";
    case Etapa::Ligando:
      return "Ligando";
    case Etapa::Transferindo:
      return "Transferindo";
    case Etapa::EsperandoVolta:
      return "EsperandoVolta";
    case Etapa::ProcurandoVolta:
      return "ProcurandoVolta";
    case Etapa::IdentificandoVolta:
      return "IdentificandoVolta";
    case Etapa::Concluida:
      return "Concluida";
  }
  return "?";
}

const char* MaquinaVisita::NomeDo(EventoVisita::Tipo tipo) {
  switch (tipo) {
    case T::Inicia:
      return "Inicia";
    case T::Conectou:
      return "Conectou";
    case T::Conduziu:
      return "Conduziu";
    case T::ImagemPronta:
      return "ImagemPronta";
    case T::Respondeu:
      return "Respondeu";
    case T::ImpressoraMudou:
      return "ImpressoraMudou";
    case T::Entrando:
      return "Entrando";
    case T::Relatou:
      return "Relatou";
    case T::Esperou:
      return "Esperou";
    case T::Parar:
      return "Parar";
  }
  return "?";
}

void MaquinaVisita::Recusa(const EventoVisita& evento) const {
  throw std::logic_error(std::string("MaquinaVisita: evento ") + NomeDo(evento.tipo) +
                         " na etapa " + NomeDa(etapa_));
}

AcoesVisita MaquinaVisita::Pede(Etapa etapa, AcaoVisita acao, std::vector<PassoVisita> passos) {
  etapa_ = etapa;
  aguardada_ = acao;
  return {std::move(passos), acao};
}

// --- Reaching and identifying the printer ------------------------------------------------------

AcoesVisita MaquinaVisita::Inicia() {
  if (!identificadaJa_) return Pede(Etapa::Conectando, AcaoDe(AcaoVisita::Tipo::Conecta));
  // "Atualizar" was the offer taken: the window offered it when the printer was identified.
  AnotaImpressora();
  return Pede(Etapa::Confirmando, AcaoDe(AcaoVisita::Tipo::PedeConfirmacao));
}

AcoesVisita MaquinaVisita::Conectou(const EventoVisita& e) {
  if (!e.sim)
    return ConcluiSemTransferencia(C::NaoEncontrada,
                                   ErroNaoEncontrada(opcoes_.serial, opcoes_.alvo, e.motivo));
  identificacao_ = std::make_unique<MaquinaIdentificacao>(
      Identificacao{}, InicioIdentificacao::PassagemDeDeteccao, opcoes_.oferta);
  return Pede(Etapa::Identificando, Conduz(*identificacao_));
}

AcoesVisita MaquinaVisita::Identificou() {
  const Deteccao veredito = identificacao_->Veredito();
  id_ = identificacao_->Resultado();
  identificacao_.reset();
  if (veredito != Deteccao::Identificada)
    return ConcluiSemTransferencia(C::NaoIdentificada,
                                   ErroNaoIdentificada(veredito == Deteccao::ConexaoPerdida));
  return Decide();
}

void MaquinaVisita::AnotaImpressora() {
  relatorio_.modelo = id_.NomeModelo;
  relatorio_.codigo = id_.ModeloDetectado;
  relatorio_.versaoAntes = TextoDaImpressora(id_.Versao());
  relatorio_.dataAntes = TextoDaImpressora(id_.DataCurta());
  relatorio_.versaoNova = id_.versaoOferecida;
  relatorio_.dataNova = id_.dataOferecida;
}

// The printer is identified: what it is, and what it is offered. The image is newer when its date
// is later than the printer's (versions are never compared).
AcoesVisita MaquinaVisita::Decide() {
  AnotaImpressora();
  if (!id_.AtualizacaoDisponivel()) {
    if (opcoes_.planeja) relatorio_.plano = Plano::Atual;
    return ConcluiSemTransferencia(C::JaAtualizada, std::string(TextoVersaoAtualizada));
  }
  if (opcoes_.planeja) {
    // An identification names a model of the catalogue.
    AcaoVisita a = AcaoDe(AcaoVisita::Tipo::PreparaImagem);
    a.modelo = ModeloPorCodigo(id_.ModeloDetectado);
    return Pede(Etapa::Planejando, a);
  }
  return Pede(Etapa::Confirmando, AcaoDe(AcaoVisita::Tipo::PedeConfirmacao));
}

// --check: the image an update would take, loaded and checked as the update would.
AcoesVisita MaquinaVisita::Planejou(const EventoVisita& e) {
  if (!e.imagem.preparada) {
    relatorio_.plano = Plano::Falha;
    return ConcluiSemTransferencia(C::ErroImagem, "sem imagem utilizável: " + e.imagem.erro);
  }
  relatorio_.plano = Plano::Atualizar;
  relatorio_.imagem = e.imagem.procedencia;
  return ConcluiSemTransferencia(C::Atualizada, "atualizaria de " + relatorio_.versaoAntes + " (" +
                                                    relatorio_.dataAntes + ") para " +
                                                    e.imagem.procedencia.versao + " (" +
                                                    e.imagem.procedencia.data + ")");
}

// --- The update ----------------------------------------------------------------------------------

AcoesVisita MaquinaVisita::Respondeu(const EventoVisita& e) {
  if (e.tipo == T::ImpressoraMudou)
    return ConcluiUpdate(R::ImpressoraMudou,
                         "a impressora mudou enquanto a confirmação era pedida; nada foi enviado");
  // Declined: nothing was asked of the printer but who it is, and nothing is recorded.
  if (!e.sim) {
    AnotaDesfecho(R::Cancelada, "", "");
    return Conclui({}, false);
  }
  if (e.identificacao) {
    id_ = *e.identificacao;
    AnotaImpressora();
  }
  return IniciaAtualizacao(e.agora);
}

// The image is checked before the printer hears anything: a printer in update mode with no image
// to take would be left without firmware.
AcoesVisita MaquinaVisita::IniciaAtualizacao(Instante agora) {
  relatorio_.iniciada = true;
  inicioTransferencia_ = agora;
  std::vector<PassoVisita> passos{Mostra(ProgressoVisita::Tipo::Iniciou)};
  AcaoVisita a = AcaoDe(AcaoVisita::Tipo::PreparaImagem);
  a.modelo = ModeloPorCodigo(id_.ModeloDetectado);
  if (a.modelo == nullptr)
    return ConcluiUpdate(R::ImagemInvalida, "",
                         "Firmware não enviado: modelo " + std::to_string(id_.ModeloDetectado) +
                             " fora do catálogo.",
                         std::move(passos));
  return Pede(Etapa::PreparandoImagem, a, std::move(passos));
}

AcoesVisita MaquinaVisita::ImagemPronta(const EventoVisita& e) {
  if (!e.imagem.preparada) {
    relatorio_.segundos = Segundos(e.agora);
    return ConcluiUpdate(R::ImagemInvalida, "", e.imagem.erro);
  }
  imagem_ = e.imagem.preparada;
  relatorio_.imagem = e.imagem.procedencia;
  return Pede(Etapa::Ligando, AcaoDe(AcaoVisita::Tipo::Liga));
}

AcoesVisita MaquinaVisita::Ligou(const EventoVisita& e) {
  if (!e.sim) {
    // Nothing was said to the printer of an update.
    relatorio_.segundos = Segundos(e.agora);
    return ConcluiUpdate(R::ConexaoPerdida, e.motivo);
  }
  ligacaoNova_ = e.nova;
  transferencia_ = std::make_unique<MaquinaTransferencia>(
      NovaTransferencia(imagem_, id_, opcoes_.serial ? ViaLink::Serial : ViaLink::Rede));
  return Pede(Etapa::Transferindo, Conduz(*transferencia_));
}

// While the transfer runs: its entry packet goes (from here on the printer waits for its image),
// and its reports are shown.
AcoesVisita MaquinaVisita::Durante(const EventoVisita& e) {
  if (e.tipo == T::Relatou) return {{Mostra(ProgressoDe(e.relato).tipo, e.relato.numero)}, {}};
  if (emModo_) return {};
  emModo_ = true;
  return {{PassoDe(PassoVisita::Tipo::EntraEmModo)}, {}};
}

AcoesVisita MaquinaVisita::Transferiu(const EventoVisita& e) {
  const Desfecho desfecho = DesfechoDe(*transferencia_);
  transferencia_.reset();
  const R resultado = desfecho.resultado;
  std::vector<PassoVisita> passos;
  if (emModo_) {
    emModo_ = false;
    passos.push_back(PassoDe(PassoVisita::Tipo::SaiDeModo));
  }
  relatorio_.reenvios += desfecho.reenvios;
  relatorio_.reinicios += desfecho.reinicios;
  relatorio_.segundos = Segundos(e.agora);
  // A request to stop heeded before the entry packet: whatever then ended the run, the printer
  // heard nothing of an update.
  if (e.sim) return ConcluiUpdate(R::Cancelada, "", opcoes_.textoParada, std::move(passos));
  // The connection kept idle through the confirmation was gone, though it looked open, before the
  // printer heard of an update: a new one, once.
  if (resultado == R::ConexaoPerdida && opcoes_.religaOciosa && !ligacaoNova_ && !religou_) {
    religou_ = true;
    passos.push_back(PassoDe(PassoVisita::Tipo::Fecha));
    AcaoVisita a = AcaoDe(AcaoVisita::Tipo::Liga);
    a.nova = true;
    return Pede(Etapa::Ligando, a, std::move(passos));
  }
  imagem_.reset();
  if (resultado == R::Sucesso && opcoes_.verifica) {
    prazoVolta_ = e.agora + EsperaVoltaMaxima;
    passos.push_back(PassoDe(PassoVisita::Tipo::Fecha));
    passos.push_back(Mostra(ProgressoVisita::Tipo::Verificando));
    return ProcuraDeNovo(e.agora, std::move(passos));
  }
  return ConcluiUpdate(resultado, desfecho.detalhe, "", std::move(passos));
}

// --- Verification after the restart --------------------------------------------------------------

AcoesVisita MaquinaVisita::ProcuraDeNovo(Instante agora, std::vector<PassoVisita> passos) {
  if (agora >= prazoVolta_) return Verificada(nullptr, std::move(passos));
  AcaoVisita a = AcaoDe(AcaoVisita::Tipo::Espera);
  a.duracao = PausaEntreProcurasVolta;
  return Pede(Etapa::EsperandoVolta, a, std::move(passos));
}

AcoesVisita MaquinaVisita::Voltou(const EventoVisita& e) {
  const Deteccao veredito = identificacao_->Veredito();
  const Identificacao depois = identificacao_->Resultado();
  identificacao_.reset();
  if (veredito == Deteccao::Identificada) return Verificada(&depois, {});
  return ProcuraDeNovo(e.agora, {PassoDe(PassoVisita::Tipo::Fecha)});
}

// `depois`: the identification that found the printer again, or null when it did not come back
// in time. The update counts as confirmed when it reports the date of the image sent.
AcoesVisita MaquinaVisita::Verificada(const Identificacao* depois,
                                      std::vector<PassoVisita> passos) {
  relatorio_.verificada = depois != nullptr && depois->DataCurta() == relatorio_.dataNova;
  if (depois != nullptr) {
    relatorio_.versaoVerificada = TextoDaImpressora(depois->Versao());
    relatorio_.dataVerificada = TextoDaImpressora(depois->DataCurta());
  }
  AnotaDesfecho(R::Sucesso, "", "");
  if (!*relatorio_.verificada) relatorio_.resultado = C::VerificacaoFalhou;
  return Conclui(std::move(passos));
}

// --- A request to stop ---------------------------------------------------------------------------

// It comes before the action asked for is carried out, and only while the printer has heard
// nothing of an update: the visit is called off, unless all that is left is to tell what was found
// (a plan) or to look for a printer already updated.
AcoesVisita MaquinaVisita::Parar() {
  switch (etapa_) {
    case Etapa::Planejando:
    case Etapa::EsperandoVolta:
    case Etapa::ProcurandoVolta:
    case Etapa::IdentificandoVolta:
      return {{}, aguardada_};
    default:
      break;
  }
  if (opcoes_.planeja) relatorio_.plano = Plano::Falha;
  if (relatorio_.iniciada) return ConcluiUpdate(R::Cancelada, "", opcoes_.textoParada);
  return ConcluiSemTransferencia(C::Cancelada, opcoes_.textoParada);
}

// --- Its end -------------------------------------------------------------------------------------

double MaquinaVisita::Segundos(Instante agora) const {
  return std::chrono::duration<double>(agora - inicioTransferencia_).count();
}

AcoesVisita MaquinaVisita::ConcluiSemTransferencia(ResultadoComando resultado, std::string texto) {
  relatorio_.resultado = resultado;
  relatorio_.texto = std::move(texto);
  return Conclui();
}

void MaquinaVisita::AnotaDesfecho(ResultadoTransferencia resultado, std::string detalhe,
                                  std::string texto) {
  const DescricaoResultado& d = Descreve(resultado);
  relatorio_.desfecho = resultado;
  relatorio_.resultado = d.comando;
  relatorio_.texto = texto.empty() ? std::string(d.Palavras()) : std::move(texto);
  relatorio_.detalhe = std::move(detalhe);
}

AcoesVisita MaquinaVisita::ConcluiUpdate(ResultadoTransferencia resultado, std::string detalhe,
                                         std::string texto, std::vector<PassoVisita> passos) {
  AnotaDesfecho(resultado, std::move(detalhe), std::move(texto));
  return Conclui(std::move(passos));
}

AcoesVisita MaquinaVisita::Conclui(std::vector<PassoVisita> passos, bool registra) {
  etapa_ = Etapa::Concluida;
  identificacao_.reset();
  transferencia_.reset();
  imagem_.reset();
  if (registra && !opcoes_.planeja) passos.push_back(PassoDe(PassoVisita::Tipo::Registra));
  passos.push_back(Mostra(ProgressoVisita::Tipo::Concluiu));
  return {std::move(passos), AcaoDe(AcaoVisita::Tipo::Conclusao)};
}

}  // namespace zq417
