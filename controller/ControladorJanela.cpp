#include "ControladorJanela.h"

#include <system_error>

#include "Conversao.h"
#include "TextosJanela.h"
#include "protocol/Catalogo.h"
#include "update/Imagens.h"
#include "update/Textos.h"

namespace zq417 {

namespace {

// The printer's own bytes, shown one character each whatever they are: each byte is the character
// of the same number (Latin-1), written as UTF-8.
std::string TextoDaImpressora(const std::string& bytes) {
  std::string texto;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      texto += c;
    } else {
      texto += static_cast<char>(0xC0 | (b >> 6));
      texto += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return texto;
}

IconeCaixa IconeDe(IconeMensagem icone) {
  return icone == IconeMensagem::Informacao ? IconeCaixa::Informacao : IconeCaixa::Erro;
}

FonteImagem FirmwareDoPrograma() {
  // The folders are looked up at each transfer, as an image may be put there while the window is
  // up; the image built into the program comes after them.
  return [](const ModeloImpressora& modelo) { return FonteDasOrigens(OrigensImagem())(modelo); };
}

}  // namespace

// The transfer's progress, carried to the window's thread in the order it comes.
class ControladorJanela::ObservadorJanela final : public ObservadorTransferencia {
 public:
  explicit ObservadorJanela(ControladorJanela& c) : c_(c) {}

  void EntrouEmModoAtualizacao() override {
    Posta([](ControladorJanela& c) {
      // From here on the printer waits for its image: the window cannot be closed, nor the
      // session end.
      c.visao_.RemoveBotaoFechar();
      c.visao_.BloqueiaFimDaSessao(TextoFimDaSessao);
      c.sessaoBloqueada_ = true;
      c.visao_.DefineHabilitado(Controle::btEnviar, false);
      c.visao_.DefineVisivel(Controle::lbAguarde, true);
    });
  }
  void ImpressoraPronta(int totalBlocos) override {
    Posta([totalBlocos](ControladorJanela& c) {
      c.visao_.DefineVisivel(Controle::lbAguarde, false);
      c.visao_.DefineVisivel(Controle::ProgressBar, true);
      c.visao_.DefinePosicaoProgresso(0);
      c.visao_.DefineMaximoProgresso(totalBlocos);
    });
  }
  void EnviandoBloco(int indice) override {
    Posta([indice](ControladorJanela& c) { c.visao_.DefinePosicaoProgresso(indice); });
  }
  void BlocosEnviados() override {
    Posta([](ControladorJanela& c) { c.visao_.DefineVisivel(Controle::ProgressBar, false); });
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
      mapa_(ambiente.Mapa ? std::move(ambiente.Mapa) : MapaSerialDoSistema()),
      relogio_(ambiente.RelogioProtocolo ? *ambiente.RelogioProtocolo : RelogioReal()),
      firmware_(ambiente.Firmware ? std::move(ambiente.Firmware) : FirmwareDoPrograma()),
      fios_(ambiente.Fios),
      impressora_(std::move(ambiente.AbreSerial), std::move(ambiente.Conecta), fios_) {}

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
  ListaPortasSeriais(*mapa_, TabelaPortas_);
  const std::vector<std::string> portas = PortasOferecidas(TabelaPortas_, mapa_->InicioNomePorta());
  visao_.ListaPortas(portas);
  if (portas.empty()) {
    // No serial port: the network way stays open, and nothing runs until a connection is made.
    visao_.DefineHabilitado(Controle::cbPorta, false);
    visao_.DefineHabilitado(Controle::lbUSB, false);
    return;
  }
  cbPortaChange(portas.front());
  for (const Controle c :
       {Controle::edAddress, Controle::edPorta, Controle::btConectar, Controle::lbEthernet})
    visao_.DefineHabilitado(c, false);
}

void ControladorJanela::Erro(std::string texto) {
  visao_.MostraCaixa(
      {std::string(TituloErro), std::move(texto), IconeCaixa::Erro, BotoesCaixa::Ok});
}

void ControladorJanela::IniciaTeste() {
  std::string motivo;
  passagemPendente_ = impressora_.IniciaTeste(
      relogio_,
      [this](bool identificada, const Identificacao& copia) { Entrega(identificada, copia); },
      // On the worker: the window's event loop runs the hand-over.
      [this] { visao_.NoFioDaJanela([this] { impressora_.AtendeEntregas(); }); }, &motivo);
  if (!passagemPendente_) Erro(MensagemSemFio("a identificação da impressora", motivo));
}

void ControladorJanela::EncerraTeste() {
  impressora_.EncerraTeste();
  passagemPendente_ = false;
}

void ControladorJanela::cbPortaChange(const std::string& porta) {
  // The transfer owns the link: a change of selection does not reach it.
  if (transferindo_) return;
  EncerraTeste();
  identificadaNaLigacao_ = false;
  impressora_.Fecha();
  std::string motivo;
  if (impressora_.Abre(Destino::PortaSerial(porta, mapa_->CaminhoPorta(porta)), &motivo)) {
    IniciaTeste();
    return;
  }
  // The system's reason on a line of its own, so the technician knows what to do about it.
  std::string texto = MensagemErroAbrirPorta(porta);
  if (!motivo.empty()) texto += "\r\n(" + motivo + ")";
  Erro(std::move(texto));
}

void ControladorJanela::btConectarClick(const std::string& endereco, const std::string& porta) {
  if (transferindo_) return;
  const std::optional<int> numero = StrToInt(porta);
  if (!numero) {
    // As an error out of the handler: the default error box with the conversion's message.
    visao_.MostraCaixa({std::string(TituloAplicacao), MensagemValorInteiroInvalido(porta),
                        IconeCaixa::Erro, BotoesCaixa::Ok});
    return;
  }
  // The link is about to change hands: no worker may be using it.
  EncerraTeste();
  if (!impressora_.Abre(Destino::Rede(endereco, *numero))) {
    Erro(std::string(TextoErroConexao));
    return;
  }
  ClientSocket1Connect();
  visao_.DefineHabilitado(Controle::btConectar, false);
}

void ControladorJanela::ClientSocket1Connect() {
  identificadaNaLigacao_ = false;
  IniciaTeste();
}

// --- Detection display -----------------------------------------------------------------------

void ControladorJanela::Entrega(bool identificada, const Identificacao& resultado) {
  passagemPendente_ = false;
  identificadaNaLigacao_ = identificada;
  if (identificada)
    MostraIdentificacao(resultado);
  else
    LimpaIdentificacao();
}

void ControladorJanela::MostraIdentificacao(const Identificacao& resultado) {
  visao_.DefineTexto(Controle::lbModelo, resultado.NomeModelo);
  visao_.DefineTexto(Controle::lbVersion, TextoDaImpressora(resultado.Versao()) + " (" +
                                              TextoDaImpressora(resultado.DataCurta()) + ")");
  const ModeloImpressora* modelo = ModeloPorCodigo(resultado.ModeloDetectado);
  const std::string oferecida = modelo ? VersaoOferecida(*modelo) : std::string();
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
  if (impressora_.ImprDetectada()) {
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

void ControladorJanela::btEnviarClick() {
  if (transferindo_) return;
  if (visao_.MostraCaixa({std::string(TituloConfirmacao), std::string(TextoConfirmaAtualizacao),
                          IconeCaixa::Pergunta, BotoesCaixa::SimNao}) != RespostaCaixa::Sim ||
      destruida_) {
    // "Não"; or the session ended while the question was up, and the window with it.
    ultima_ = ResultadoTransferencia::Cancelada;
    return;
  }
  // A pass still running on the port chosen now ends here, its hand-over served.
  EncerraTeste();
  // Only a printer identified on the link open now is updated: after a change of port or
  // connection whose identification failed, or a port that did not open, nothing is sent.
  if (!identificadaNaLigacao_) {
    ultima_ = ResultadoTransferencia::SemRespostaVersao;
    Erro(std::string(Descreve(ResultadoTransferencia::SemRespostaVersao).texto));
    return;
  }
  // The transfer runs on its own thread so that the window keeps drawing and answering through
  // every pause; from here to its outcome it alone uses the link.
  transferindo_ = true;
  cancelamento_ = std::make_unique<Cancelamento>();
  fecharAoConcluir_ = false;
  try {
    fioTransferencia_ = fios_([this] { CorpoTransferencia(); });
  } catch (const std::system_error& e) {
    transferindo_ = false;
    Erro(MensagemSemFio("a atualização", e.what()));
  }
}

void ControladorJanela::CorpoTransferencia() {
  ObservadorJanela observador(*this);
  const Desfecho desfecho =
      impressora_.Atualiza(relogio_, observador, firmware_, cancelamento_.get());
  visao_.NoFioDaJanela([this, desfecho] { ConcluiTransferencia(desfecho); });
}

void ControladorJanela::ConcluiTransferencia(const Desfecho& desfecho) {
  if (fioTransferencia_.joinable()) fioTransferencia_.join();
  ultima_ = desfecho.Resultado;
  if (fecharAoConcluir_) {
    // The user closed the window before the entry packet: the printer heard of no update, so
    // whatever stopped the run (the call-off, or the read it cut short) the window just closes.
    transferindo_ = false;
    visao_.EncerraAplicacao();
    return;
  }
  const DescricaoResultado& d = desfecho.Descricao();
  if (!desfecho.Texto.empty())
    visao_.MostraCaixa({std::string(d.titulo), desfecho.Texto, IconeDe(d.icone), BotoesCaixa::Ok});
  // The outcome has been told: the window may close, and the session end, from here on.
  transferindo_ = false;
  if (sessaoBloqueada_) {
    sessaoBloqueada_ = false;
    visao_.LiberaFimDaSessao();
  }
  // The connection is gone, but the printer never heard of an update: connecting again is the
  // way to try once more.
  if (desfecho.Resultado == ResultadoTransferencia::ConexaoPerdida) {
    identificadaNaLigacao_ = false;
    visao_.DefineHabilitado(Controle::btConectar, true);
  }
  if (d.termina) visao_.EncerraAplicacao();
}

bool ControladorJanela::PedeFimDaSessao() {
  PedeFechar();
  return !transferindo_ || fecharAoConcluir_;
}

bool ControladorJanela::PedeFechar() {
  if (!transferindo_) return true;
  if (fecharAoConcluir_) return false;       // already on its way
  if (!cancelamento_->Pede()) return false;  // the printer is in update mode: refused
  fecharAoConcluir_ = true;
  // A network read waiting for the printer ends now; before the entry it matters to nobody.
  impressora_.InterrompeRede();
  return false;
}

void ControladorJanela::FormDestroy() {
  if (destruida_) return;
  destruida_ = true;
  // A network read may be waiting for the printer: wake it, so the waits below end soon.
  impressora_.InterrompeRede();
  if (fioTransferencia_.joinable()) fioTransferencia_.join();
  EncerraTeste();
  impressora_.Fecha();
}

}  // namespace zq417
