#include "ControladorJanela.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "Conversao.h"
#include "TextosJanela.h"
#include "common/Citacao.h"
#include "protocol/Catalogo.h"
#include "update/Imagens.h"
#include "update/Textos.h"

namespace zq417 {

namespace {

IconeCaixa IconeDe(IconeMensagem icone) {
  return icone == IconeMensagem::Informacao ? IconeCaixa::Informacao : IconeCaixa::Erro;
}

int IndiceDe(const std::vector<std::string>& portas, const std::string& porta) {
  const auto it = std::find(portas.begin(), portas.end(), porta);
  return it == portas.end() ? -1 : static_cast<int>(it - portas.begin());
}

bool Contem(const std::vector<std::string>& portas, const std::string& porta) {
  return IndiceDe(portas, porta) >= 0;
}

// What the history says of an update called off by closing the window before the entry packet.
constexpr const char* TextoCanceladaAoFechar = "Atualização cancelada: a janela foi fechada.";

// The window's outcomes in this computer's history; a line that cannot be written costs the
// technician nothing more than the line.
std::function<void(const RegistroHistorico&)> HistoricoDoComputador() {
  auto historico = std::make_shared<const Historico>("zq417-updater");
  return [historico](const RegistroHistorico& registro) { historico->Registra(registro); };
}

FirmwareDisponivel FirmwareDoPrograma() {
  return zq417::EscolheFirmware(FontesDoPrograma());
}

}  // namespace

// What the window does for the visit of "Atualizar" (on the thread that drives it): progress goes
// to the window's thread in the order it comes; the computer is kept up from the entry packet on;
// the outcome goes into the history.
class ControladorJanela::FrenteJanela final : public FrenteVisita {
 public:
  explicit FrenteJanela(ControladorJanela& c) : c_(c) {}

  // Before the packet goes: the computer stays up from here on. Where the system will not hold it
  // (no logind), the update goes on all the same. It is let go on the window's thread once the run
  // has ended.
  void EntraEmModo(const RelatorioVisita&) override { c_.trava_->Toma(); }

  void Mostra(const RelatorioVisita&, const ProgressoVisita& progresso) override {
    using P = ProgressoVisita::Tipo;
    switch (progresso.tipo) {
      case P::Entrou:
        return Posta([](ControladorJanela& c) {
          // From here on the printer waits for its image: the window cannot be closed, nor the
          // session end.
          c.visao_.RemoveBotaoFechar();
          c.visao_.BloqueiaFimDaSessao(TextoFimDaSessao);
          c.sessaoBloqueada_ = true;
          c.visao_.DefineHabilitado(Controle::btEnviar, false);
          c.visao_.DefineVisivel(Controle::lbAguarde, true);
        });
      case P::Pronta:
        return Posta([total = progresso.numero](ControladorJanela& c) {
          c.visao_.DefineVisivel(Controle::lbAguarde, false);
          c.visao_.DefineVisivel(Controle::ProgressBar, true);
          c.visao_.DefinePosicaoProgresso(0);
          c.visao_.DefineMaximoProgresso(total);
        });
      case P::Bloco:
        return Posta([indice = progresso.numero](ControladorJanela& c) {
          c.visao_.DefinePosicaoProgresso(indice);
        });
      case P::BlocosEnviados:
        return Posta(
            [](ControladorJanela& c) { c.visao_.DefineVisivel(Controle::ProgressBar, false); });
      case P::Iniciou:
      case P::Verificando:
      case P::Concluiu:
        return;
    }
  }

  // Recorded where the visit ends, before the window hears of it: a window that the end of the
  // session takes away still leaves its line, as FormDestroy waits for the transfer's thread. A
  // line that cannot be written costs the technician nothing more than the line.
  void Registra(const RelatorioVisita& relatorio) override {
    c_.historico_(RegistroDaVisita(relatorio, std::chrono::system_clock::now()));
  }

 private:
  template <typename F>
  void Posta(F passo) {
    ControladorJanela& c = c_;
    c_.visao_.NoFioDaJanela([&c, passo] { passo(c); });
  }
  ControladorJanela& c_;
};

ControladorJanela::ControladorJanela(VisaoJanela& visao, AmbienteJanela ambiente)
    : visao_(visao),
      mapa_(ambiente.mapa ? std::move(ambiente.mapa) : MapaSerialDoSistema()),
      relogio_(ambiente.relogioPausas ? *ambiente.relogioPausas : RelogioReal()),
      escolheFirmware_(ambiente.firmware ? std::move(ambiente.firmware)
                                         : std::function<FirmwareDisponivel()>(FirmwareDoPrograma)),
      fios_(ambiente.fios),
      trava_(ambiente.trava ? std::move(ambiente.trava) : TravaEnergiaDoSistema()),
      criaVigia_(ambiente.vigia ? std::move(ambiente.vigia)
                                : CriaVigiaPortas(VigiaPortasDoSistema)),
      abridor_(std::move(ambiente.abreSerial)),
      conector_(std::move(ambiente.conecta)),
      historico_(ambiente.historico ? std::move(ambiente.historico) : HistoricoDoComputador()),
      impressora_(std::make_unique<zq417::Impressora>(abridor_, conector_, fios_)) {}

ControladorJanela::~ControladorJanela() {
  FormDestroy();
}

void ControladorJanela::Inicia() {
  visao_.DefineTexto(Controle::lbVersion, "");
  visao_.DefineTexto(Controle::lbModelo, "");
  visao_.DefineTexto(Controle::edPorta, std::to_string(PortaTcpPadrao));
  PreparaLigacao();
  visao_.DefineTexto(Controle::lbMain, TextoVersaoPrograma);
  LigaTimerNoImpr();
  visao_.DefineTexto(Controle::StaticText1, TextoAviso);
}

void ControladorJanela::PreparaLigacao() {
  // Watching first: a port that comes while the list is read is not missed.
  IniciaVigia();
  portas_ = DescobrePortas(*mapa_, TabelaPortas_);
  if (!portas_.empty()) portaSelecionada_ = portas_.front();
  visao_.ListaPortas(portas_, portas_.empty() ? -1 : 0);
  if (!portas_.empty()) cbPortaChange(portas_.front());
  AplicaModo();
}

void ControladorJanela::IniciaVigia() {
  // Without a watch the window still works as it always did: the ports of its start only.
  vigia_ = criaVigia_(
      // On the watcher's thread: the change is looked at on the window's.
      [this] { visao_.NoFioDaJanela([this] { PortasMudaram(); }); }, relogio_, nullptr);
}

// Serial mode while the map has a printer port, the network way while it has none: the window
// always looks as it would had it been started now, a network connection made keeping "Conectar"
// off.
void ControladorJanela::AplicaModo() {
  const bool serial = !portas_.empty();
  visao_.DefineHabilitado(Controle::cbPorta, serial);
  visao_.DefineHabilitado(Controle::lbUSB, serial);
  for (const Controle c : {Controle::edAddress, Controle::edPorta, Controle::lbEthernet})
    visao_.DefineHabilitado(c, !serial);
  visao_.DefineHabilitado(Controle::btConectar, !serial && !redeEmUso_);
}

RespostaCaixa ControladorJanela::Pergunta(const Caixa& caixa) {
  // A box runs an event loop of its own: a change of the map that comes meanwhile waits for the
  // answer, so the user never answers about a printer that is not the one the box was about.
  ++caixasAbertas_;
  const RespostaCaixa resposta = visao_.MostraCaixa(caixa);
  --caixasAbertas_;
  if (caixasAbertas_ == 0 && mudancaPendente_ && !Atualizando())
    visao_.NoFioDaJanela([this] { PortasMudaram(); });
  return resposta;
}

void ControladorJanela::Erro(std::string texto) {
  Pergunta({std::string(TituloErro), std::move(texto), IconeCaixa::Erro, BotoesCaixa::Ok});
}

// --- Ports that come and go ----------------------------------------------------------------------

void ControladorJanela::PortasMudaram() {
  if (estado_ == Estado::Encerrada) return;
  // The transfer owns the link, and a box its answer: the map is read again after them.
  if (Atualizando() || caixasAbertas_ > 0) {
    mudancaPendente_ = true;
    return;
  }
  mudancaPendente_ = false;
  const std::vector<std::string> antes =
      std::exchange(portas_, DescobrePortas(*mapa_, TabelaPortas_));

  if (!portaEmUso_.empty() && !Contem(portas_, portaEmUso_)) Desconecta();
  // The first port that came, in the map's order, is taken when no port is in use: a printer
  // just plugged in is the one the technician means, over a network connection too.
  std::optional<std::string> nova;
  for (const std::string& p : portas_)
    if (!Contem(antes, p)) {
      nova = p;
      break;
    }
  const bool abre = nova && portaEmUso_.empty();
  if (abre) portaSelecionada_ = *nova;
  if (!Contem(portas_, portaSelecionada_)) portaSelecionada_.clear();
  visao_.ListaPortas(portas_, IndiceDe(portas_, portaSelecionada_));
  if (abre) {
    // As at start: nothing shown of the network printer the new one takes the place of.
    if (redeEmUso_) {
      NovaImpressora();
      LimpaIdentificacao();
      visao_.DefineVisivel(Controle::lbMSG, false);
    }
    cbPortaChange(*nova);
  }
  AplicaModo();
}

// The printer on the port in use has gone: its worker stopped, its port closed, and nothing of
// its identification left for "Atualizar" to act on.
void ControladorJanela::Desconecta() {
  NovaImpressora();
  LimpaIdentificacao();
  visao_.DefineTexto(Controle::lbMSG, TextoImpressoraDesconectada);
  visao_.DefineVisivel(Controle::lbMSG, true);
  avisoDesconexao_ = true;
}

// The notice of a disconnection lasts until the next printer is looked for.
void ControladorJanela::RetiraAvisoDesconexao() {
  if (!avisoDesconexao_) return;
  avisoDesconexao_ = false;
  visao_.DefineVisivel(Controle::lbMSG, false);
}

void ControladorJanela::NovaImpressora() {
  // A network read waiting for the printer ends now; a serial pass on a port gone fails soon.
  impressora_->InterrompeRede();
  EncerraTeste();
  impressora_->Fecha();
  impressora_ = std::make_unique<zq417::Impressora>(abridor_, conector_, fios_);
  ++geracaoImpressora_;
  estado_ = Estado::SemLigacao;
  portaEmUso_.clear();
  redeEmUso_ = false;
}

// The images are chosen again before each detection pass, so that a kit the technician drops into
// a folder counts from the next printer on; the pass offers what they are, and "Atualizar" sends
// exactly those. A kit or an image refused is told once, with its folder and reason.
void ControladorJanela::EscolheFirmware() {
  firmware_ = std::make_shared<const FirmwareDisponivel>(escolheFirmware_());
  impressora_->DefineOferta(firmware_->Oferta());
  std::string novas;
  for (const Recusa& recusa : firmware_->recusas) {
    std::string texto = recusa.Texto();
    if (std::find(recusasMostradas_.begin(), recusasMostradas_.end(), texto) !=
        recusasMostradas_.end())
      continue;
    novas += texto + ".\r\n";
    recusasMostradas_.push_back(std::move(texto));
  }
  if (novas.empty()) return;
  // Appended, not chained: g++ 12 sees a chain of temporaries out of bounds (-Warray-bounds).
  std::string texto(TextoFirmwareRecusado);
  texto += "\r\n";
  texto += novas;
  Pergunta({std::string(TituloErro), std::move(texto), IconeCaixa::Erro, BotoesCaixa::Ok});
}

void ControladorJanela::IniciaTeste() {
  EscolheFirmware();
  std::string motivo;
  estado_ = Estado::Identificando;
  if (impressora_->IniciaTeste(
          relogio_,
          [this](bool identificada, const Identificacao& copia) { Entrega(identificada, copia); },
          // On the worker: the window's event loop runs the hand-over.
          [this] { visao_.NoFioDaJanela([this] { impressora_->AtendeEntregas(); }); }, &motivo))
    return;
  estado_ = Estado::NaoIdentificada;
  Erro(MensagemSemFio("a identificação da impressora", motivo));
}

// A pass still running ends here, its hand-over served; one that had no verdict (its connection
// lost under it) identified nothing.
void ControladorJanela::EncerraTeste() {
  impressora_->EncerraTeste();
  if (estado_ == Estado::Identificando) estado_ = Estado::NaoIdentificada;
}

void ControladorJanela::cbPortaChange(const std::string& porta) {
  // The transfer owns the link: a change of selection does not reach it.
  if (Atualizando()) return;
  EncerraTeste();
  estado_ = Estado::SemLigacao;
  portaSelecionada_ = porta;
  portaEmUso_.clear();
  // A link that went over the network cannot take a serial port: a new one, the connection let go.
  if (impressora_->ModoRede())
    NovaImpressora();
  else
    impressora_->Fecha();
  RetiraAvisoDesconexao();
  std::string motivo;
  const Destino destino = Destino::PortaSerial(porta, mapa_->CaminhoPorta(porta));
  if (impressora_->Abre(destino, &motivo)) {
    portaEmUso_ = porta;
    destino_ = destino;
    IniciaTeste();
    return;
  }
  // The system's reason on a line of its own, so the technician knows what to do about it.
  std::string texto = MensagemErroAbrirPorta(porta);
  if (!motivo.empty()) texto += "\r\n(" + motivo + ")";
  Erro(std::move(texto));
}

void ControladorJanela::btConectarClick(const std::string& endereco, const std::string& porta) {
  if (Atualizando()) return;
  const std::optional<int> numero = StrToInt(porta);
  if (!numero) {
    // As an error out of the handler: the default error box with the conversion's message.
    Pergunta({std::string(TituloAplicacao), MensagemValorInteiroInvalido(porta), IconeCaixa::Erro,
              BotoesCaixa::Ok});
    return;
  }
  // The link is about to change hands: no worker may be using it.
  EncerraTeste();
  const Destino destino = Destino::Rede(endereco, *numero);
  if (!impressora_->Abre(destino)) {
    Erro(std::string(TextoErroConexao));
    return;
  }
  destino_ = destino;
  ClientSocket1Connect();
  visao_.DefineHabilitado(Controle::btConectar, false);
}

void ControladorJanela::ClientSocket1Connect() {
  redeEmUso_ = true;
  RetiraAvisoDesconexao();
  IniciaTeste();
}

// --- Detection display -----------------------------------------------------------------------

void ControladorJanela::Entrega(bool identificada, const Identificacao& resultado) {
  estado_ = identificada ? Estado::Identificada : Estado::NaoIdentificada;
  if (identificada)
    MostraIdentificacao(resultado);
  else
    LimpaIdentificacao();
}

void ControladorJanela::MostraIdentificacao(const Identificacao& resultado) {
  visao_.DefineTexto(Controle::lbModelo, resultado.NomeModelo);
  visao_.DefineTexto(Controle::lbVersion, TextoDaImpressora(resultado.Versao()) + " (" +
                                              TextoDaImpressora(resultado.DataCurta()) + ")");
  // What was compared is what would be sent; an image no one vouches for says so, on a line of
  // its own below the offer: on the same line the words would run past the window's edge.
  std::string oferecida = VersaoOferecida(resultado.versaoOferecida, resultado.dataOferecida);
  const FirmwareEscolhido* escolhido =
      firmware_ ? firmware_->De(resultado.ModeloDetectado) : nullptr;
  if (escolhido && escolhido->origem == OrigemFirmware::Pasta && escolhido->imagem)
    oferecida += "\n(" + std::string(TextoNaoVerificada) + ")";
  visao_.DefineVisivel(Controle::lbMSG, true);
  if (resultado.DiferencaDatas > 0) {
    visao_.DefineTexto(Controle::lbMSG, std::string(TextoNovaVersao) + oferecida);
    visao_.DefineHabilitado(Controle::btEnviar, true);
  } else {
    visao_.DefineTexto(Controle::lbMSG, TextoVersaoAtualizada);
  }
}

void ControladorJanela::LimpaIdentificacao() {
  visao_.DefineTexto(Controle::lbVersion, "");
  visao_.DefineTexto(Controle::lbModelo, "");
  visao_.DefineHabilitado(Controle::btEnviar, false);
  LigaTimerNoImpr();
}

// --- The status lamp -----------------------------------------------------------------------------

void ControladorJanela::LigaTimerNoImpr() {
  if (timerLigado_) return;  // enabling a running timer does not restart it
  timerLigado_ = true;
  AgendaTique(++geracaoTimer_);
}

void ControladorJanela::DesligaTimerNoImpr() {
  timerLigado_ = false;
  ++geracaoTimer_;
}

void ControladorJanela::AgendaTique(unsigned geracao) {
  visao_.NoFioDaJanela(
      [this, geracao] {
        if (geracao != geracaoTimer_) return;  // switched off (and maybe on again) since
        TimerNoImprTimer();
        if (geracao == geracaoTimer_) AgendaTique(geracao);
      },
      IntervaloPisca);
}

void ControladorJanela::TimerNoImprTimer() {
  if (impressora_->ImprDetectada()) {
    ledVisivel_ = true;
    visao_.DefineVisivel(Controle::Led, true);
    visao_.AcendeLampadaVerde();
    DesligaTimerNoImpr();
  } else {
    ledVisivel_ = !ledVisivel_;
    visao_.DefineVisivel(Controle::Led, ledVisivel_);
  }
}

// --- "Atualizar" ---------------------------------------------------------------------------------

// The visit to the printer identified on the link open now: the confirmation here, on the window's
// thread; the update on a thread of its own, so that the window keeps drawing and answering
// through every pause.
void ControladorJanela::btEnviarClick() {
  if (Atualizando()) return;
  const unsigned confirmada = geracaoImpressora_;
  const std::string portaConfirmada = portaEmUso_;
  OpcoesVisita opcoes;
  opcoes.alvo = destino_.texto;
  opcoes.serial = !redeEmUso_;
  opcoes.textoParada = TextoCanceladaAoFechar;
  visita_ = std::make_unique<MaquinaVisita>(std::move(opcoes), impressora_->Resultado());
  frente_ = std::make_unique<FrenteJanela>(*this);
  cancelamento_ = std::make_unique<Cancelamento>();
  // The images the identification offered, and nothing the window's thread may choose later. The
  // printer object is the one asked about: should it be made anew under the box, the visit is told
  // so and never reaches it.
  condutor_ = std::make_unique<CondutorVisita>(*visita_, *impressora_, destino_, relogio_,
                                               FonteDe(firmware_), *frente_, *cancelamento_);
  condutor_->Conduz();  // to the question
  if (Pergunta({std::string(TituloConfirmacao), std::string(TextoConfirmaAtualizacao),
                IconeCaixa::Pergunta, BotoesCaixa::SimNao}) != RespostaCaixa::Sim ||
      estado_ == Estado::Encerrada) {
    // "Não"; or the session ended while the question was up, and the window with it.
    condutor_->Responde(false);
    return ConcluiSemTransferencia();
  }
  // Ports that came or went while the box was up are looked at before anything is sent.
  if (mudancaPendente_) PortasMudaram();
  // A pass still running on the port chosen now ends here, its hand-over served.
  EncerraTeste();
  // Only a printer identified on the link open now, the one the user confirmed for, is updated:
  // after a change of port or connection whose identification failed, a port that did not open,
  // or a printer that went away under the box, nothing is sent.
  if (estado_ != Estado::Identificada || geracaoImpressora_ != confirmada ||
      portaEmUso_ != portaConfirmada) {
    condutor_->Mudou();
    return ConcluiSemTransferencia();
  }
  // From here to its outcome the visit's run alone uses the link, for the printer as the pass
  // that ended here left it.
  estado_ = Estado::Atualizando;
  condutor_->Responde(true, impressora_->Resultado());
  try {
    fioTransferencia_ = fios_([this] {
      condutor_->Conduz();
      visao_.NoFioDaJanela(
          [this, relatorio = visita_->Relatorio()] { ConcluiTransferencia(relatorio); });
    });
  } catch (const std::system_error& e) {
    estado_ = Estado::Identificada;
    Erro(MensagemSemFio("a atualização", e.what()));
  }
}

void ControladorJanela::ConcluiSemTransferencia() {
  condutor_->Conduz();
  const RelatorioVisita& r = visita_->Relatorio();
  ultima_ = r.desfecho;
  if (const auto caixa = CaixaDe(r))
    Pergunta({caixa->titulo, caixa->texto, IconeDe(caixa->icone), BotoesCaixa::Ok});
}

void ControladorJanela::ConcluiTransferencia(const RelatorioVisita& relatorio) {
  if (fioTransferencia_.joinable()) fioTransferencia_.join();
  // The printer has said its last: the computer may sleep again, the box below waiting or not.
  trava_->Solta();
  ultima_ = relatorio.desfecho;
  if (estado_ == Estado::Fechando) {
    // The user closed the window before the entry packet: the printer heard of no update, so
    // whatever stopped the run (the call-off, or the read it cut short) the window just closes.
    estado_ = Estado::Encerrada;
    visao_.EncerraAplicacao();
    return;
  }
  if (const auto caixa = CaixaDe(relatorio))
    Pergunta({caixa->titulo, caixa->texto, IconeDe(caixa->icone), BotoesCaixa::Ok});
  // The outcome has been told: the window may close, and the session end, from here on.
  estado_ = Estado::Identificada;
  if (sessaoBloqueada_) {
    sessaoBloqueada_ = false;
    visao_.LiberaFimDaSessao();
  }
  // The connection is gone, but the printer never heard of an update: connecting again is the
  // way to try once more.
  if (relatorio.desfecho == ResultadoTransferencia::ConexaoPerdida) {
    estado_ = Estado::SemLigacao;
    redeEmUso_ = false;
    visao_.DefineHabilitado(Controle::btConectar, true);
  }
  if (relatorio.desfecho && Descreve(*relatorio.desfecho).termina) {
    estado_ = Estado::Encerrada;
    visao_.EncerraAplicacao();
    return;
  }
  // The ports that came and went during the transfer.
  if (mudancaPendente_) PortasMudaram();
}

bool ControladorJanela::PedeFimDaSessao() {
  PedeFechar();
  if (estado_ != Estado::Atualizando) return true;
  // Refused: the user who asked sees why on the window itself.
  visao_.DefineTexto(Controle::lbMSG, TextoFimDaSessaoRecusado);
  visao_.DefineVisivel(Controle::lbMSG, true);
  return false;
}

bool ControladorJanela::PedeFechar() {
  if (!Atualizando()) return true;
  if (estado_ == Estado::Fechando) return false;  // already on its way
  if (!cancelamento_->Pede()) return false;       // the printer is in update mode: refused
  estado_ = Estado::Fechando;
  // A network read waiting for the printer ends now; before the entry it matters to nobody.
  impressora_->InterrompeRede();
  return false;
}

void ControladorJanela::FormDestroy() {
  if (std::exchange(destruida_, true)) return;
  estado_ = Estado::Encerrada;
  // No notice from here on.
  vigia_.reset();
  // A network read may be waiting for the printer: wake it, so the waits below end soon.
  impressora_->InterrompeRede();
  if (fioTransferencia_.joinable()) fioTransferencia_.join();
  trava_->Solta();
  EncerraTeste();
  impressora_->Fecha();
}

}  // namespace zq417
