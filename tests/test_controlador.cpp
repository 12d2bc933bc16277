// The window's behaviour through its controller: a fake view, scripted printers behind fake serial
// ports and connections, and the fake clock. What the user sees, and what the printer hears.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>

#include "common/TravaEnergia.h"
#include "controller/ControladorJanela.h"
#include "controller/TextosJanela.h"
#include "tests/apoio/FirmwareSubstituto.h"
#include "tests/apoio/ImpressoraFalsa.h"
#include "tests/apoio/MapaFalso.h"
#include "tests/apoio/PortaFalsa.h"
#include "tests/apoio/RelogioFalso.h"
#include "tests/apoio/VigiaFalso.h"
#include "tests/apoio/VisaoFalsa.h"
#include "update/Transferencia.h"

namespace zq417 {
namespace {

using namespace std::chrono_literals;
using teste::Bytes;
using teste::BytesDe;
using R = ResultadoTransferencia;
using enum Controle;

const std::string Oferta = "Nova versão: 03.20.00 (04/10/2017)";
const std::string JaAtualizada = "Impressora já possui versão atualizada";
const std::string Sucesso =
    "Arquivo transferido com sucesso!\r\n\nA impressora se reiniciará automaticamente!";

Caixa CaixaErro(std::string texto) {
  return {"Erro", std::move(texto), IconeCaixa::Erro, BotoesCaixa::Ok};
}
const Caixa Confirmacao{"Confirmação", "Confirma atualização?", IconeCaixa::Pergunta,
                        BotoesCaixa::SimNao};

// A printer behind a serial port of the fake system, or a port that will not open.
struct PortaDoSistema {
  PortaDoSistema() {
    impressora.responde = [this](const Bytes& r) { roteiro.Responde(r); };
    roteiro.impressora = [this](const Bytes& p) { impressora.Recebe(p); };
  }
  teste::RoteiroSerial roteiro;
  teste::ImpressoraFalsa impressora;
  bool abre = true;
};

// A clock that holds the thread pausing at the `vez`-th pause of length `pausa` until the test
// lets it go on.
class RelogioComPortao final : public Relogio {
 public:
  explicit RelogioComPortao(std::chrono::milliseconds pausa = tempos::PausaAntesPronto, int vez = 1)
      : pausa_(pausa), vez_(vez) {}
  void Pausa(std::chrono::milliseconds d) override {
    if (d == pausa_ && ++vezes_ == vez_) {
      std::unique_lock trava(m_);
      parado_ = true;
      mudou_.notify_all();
      mudou_.wait(trava, [&] { return liberado_; });
      parado_ = false;
    }
    base_.Pausa(d);
  }
  Instante Agora() const override { return base_.Agora(); }
  bool EsperaParar() {
    std::unique_lock trava(m_);
    return mudou_.wait_for(trava, 20s, [&] { return parado_; });
  }
  void Libera() {
    std::lock_guard trava(m_);
    liberado_ = true;
    mudou_.notify_all();
  }

 private:
  const std::chrono::milliseconds pausa_;
  const int vez_;
  int vezes_ = 0;
  teste::RelogioFalso base_;
  std::mutex m_;
  std::condition_variable mudou_;
  bool parado_ = false, liberado_ = false;
};

// The lock that keeps the computer up: each time it is taken and let go joins the test's line of
// events, beside what the printer received.
class TravaGravada final : public TravaEnergia {
 public:
  explicit TravaGravada(std::vector<std::string>& eventos) : eventos_(eventos) {}
  bool Toma(std::string*) override {
    eventos_.push_back("trava");
    segura_ = true;
    return true;
  }
  void Solta() override {
    if (!segura_) return;
    segura_ = false;
    eventos_.push_back("solta");
  }

 private:
  std::vector<std::string>& eventos_;
  bool segura_ = false;
};

class Controlador : public ::testing::Test {
 protected:
  // A port in the system's device map, with a printer behind it.
  PortaDoSistema& Porta(const std::string& nome, const std::string& dispositivo = "") {
    mapa_->valores.push_back({dispositivo.empty()
                                  ? "\\Device\\thcdcacm" + std::to_string(mapa_->valores.size())
                                  : dispositivo,
                              nome});
    auto& p = portas["\\\\.\\" + nome];
    p = std::make_unique<PortaDoSistema>();
    return *p;
  }

  // The map holds these printer ports, in this order; a port seen before keeps its printer.
  void Mapa(const std::vector<std::string>& nomes) {
    mapa_->valores.clear();
    for (const std::string& nome : nomes) {
      mapa_->valores.push_back({"\\Device\\thcdcacm_" + nome, nome});
      auto& p = portas["\\\\.\\" + nome];
      if (!p) p = std::make_unique<PortaDoSistema>();
    }
  }
  // The map changes to `nomes`; the watcher tells the window, which looks at it and lets any
  // detection pass it started hand its outcome over.
  void Muda(const std::vector<std::string>& nomes) {
    Mapa(nomes);
    vigia.Avisa();
    visao->Atende();
    EsperaIdentificacao();
  }

  // The window's construction, over the fake system.
  void Cria() {
    AmbienteJanela a;
    a.mapa = std::move(mapaProprio_);
    a.vigia = vigia.Fabrica();
    a.relogioPausas = relogio;
    a.abreSerial = [this](const std::string& caminho, std::uint32_t baud,
                          std::string* erro) -> std::unique_ptr<PortaSerial> {
      aberturas.push_back(caminho + "@" + std::to_string(baud));
      const auto it = portas.find(caminho);
      if (it == portas.end() || !it->second->abre) {
        if (erro) *erro = "Acesso negado.";
        return nullptr;
      }
      return std::make_unique<teste::PortaFalsa>(it->second->roteiro);
    };
    a.conecta = [this](const std::string& endereco, int porta,
                       std::string* motivo) -> std::unique_ptr<ConexaoRede> {
      conexoes.push_back(endereco + ":" + std::to_string(porta));
      if (endereco != "10.0.0.7" || porta != 50000) {
        if (motivo) *motivo = "Conexão recusada";
        return nullptr;
      }
      auto c = std::make_unique<teste::ConexaoFalsa>(rede.impressora);
      c->falhaNoEnvio = falhaNoEnvio;
      return c;
    };
    a.firmware = [this] {
      return teste::FirmwareFeitoDe([this](const ModeloImpressora&) { return imagem->Dados; },
                                    erroImagem);
    };
    a.historico = [this](const RegistroHistorico& r) { registros.push_back(r); };
    a.fios = [this](std::function<void()> corpo) {
      if (fiosPermitidos == 0)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      --fiosPermitidos;
      return std::thread(std::move(corpo));
    };
    a.trava = std::make_unique<TravaGravada>(eventosTrava);
    janela = std::make_unique<ControladorJanela>(*visao, std::move(a));
    janela->Inicia();
  }

  // Runs the window's events until the detection pass has handed its outcome over.
  void EsperaIdentificacao() {
    ASSERT_TRUE(visao->RodaAte([&] { return !janela->DeteccaoPendente(); }));
  }

  // A fresh system and window, for the next case of a table.
  void Recomeca() {
    janela.reset();
    portas.clear();
    mapaProprio_ = std::make_unique<teste::MapaFalso>();
    mapa_ = mapaProprio_.get();
    visaoPropria_ = std::make_unique<teste::VisaoFalsa>();
    visao = visaoPropria_.get();
    rede.impressora = {};
    aberturas.clear();
    conexoes.clear();
    registros.clear();
    eventosTrava.clear();
    vigia.criados = 0;
  }

  // Clicks "Atualizar" and runs the window until the transfer's outcome has been dealt with.
  void Atualiza() {
    janela->btEnviarClick();
    ASSERT_TRUE(visao->RodaAte([&] { return !janela->TransferenciaEmCurso(); }));
  }

  std::vector<std::string> Recebidos(const PortaDoSistema& p) const { return p.impressora.Tipos(); }

  std::unique_ptr<teste::MapaFalso> mapaProprio_ = std::make_unique<teste::MapaFalso>();
  teste::MapaFalso* mapa_ = mapaProprio_.get();
  std::map<std::string, std::unique_ptr<PortaDoSistema>> portas;  // by path
  PortaDoSistema rede;  // the printer on the network, at 10.0.0.7:50000
  int falhaNoEnvio = -1;
  std::vector<std::string> aberturas, conexoes;
  std::vector<RegistroHistorico> registros;  // the window's lines of the history
  // The lock taken and let go, and (where a test adds them) the packets around it.
  std::vector<std::string> eventosTrava;
  std::shared_ptr<const ImagemFirmware> imagem = std::make_shared<const ImagemFirmware>(
      ImagemFirmware{std::vector<std::uint8_t>(2500, 0x5A)});  // 3 blocks
  std::string erroImagem;
  int fiosPermitidos = 1000;
  teste::VigiaFalso vigia;
  teste::RelogioFalso relogioFalso;
  Relogio* relogio = &relogioFalso;
  std::unique_ptr<teste::VisaoFalsa> visaoPropria_ = std::make_unique<teste::VisaoFalsa>();
  teste::VisaoFalsa* visao = visaoPropria_.get();
  std::unique_ptr<ControladorJanela> janela;  // last: goes first, while the rest still exists
};

// --- Start-up ------------------------------------------------------------------------------------

TEST_F(Controlador, SemPortaOCaminhoDaRedeFicaAbertoEALampadaPisca) {
  Cria();
  EXPECT_TRUE(visao->portas.empty());
  EXPECT_FALSE(visao->Habilitado(cbPorta));
  EXPECT_FALSE(visao->Habilitado(lbUSB));
  for (const Controle c : {edAddress, edPorta, btConectar, lbEthernet})
    EXPECT_TRUE(visao->Habilitado(c));
  EXPECT_FALSE(janela->TemTeste());
  EXPECT_TRUE(aberturas.empty());
  EXPECT_EQ(visao->Texto(lbModelo), "");
  EXPECT_EQ(visao->Texto(lbVersion), "");
  EXPECT_EQ(visao->Texto(lbMain), "V.01.00");
  EXPECT_EQ(visao->Texto(edPorta), "50000");
  EXPECT_EQ(visao->Texto(StaticText1), TextoAviso);
  EXPECT_FALSE(visao->Visivel(lbMSG));
  EXPECT_FALSE(visao->Habilitado(btEnviar));
  EXPECT_TRUE(visao->caixas.empty());

  // The lamp: hidden and shown in turn, every 500 ms, for as long as nothing is identified.
  std::vector<bool> lampada;
  for (int i = 0; i < 4; ++i) {
    visao->Avanca(500ms);
    lampada.push_back(visao->Visivel(Led));
  }
  EXPECT_EQ(lampada, (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(visao->atrasos, std::vector<std::chrono::milliseconds>(5, 500ms));
  EXPECT_EQ(visao->lampadasVerdes, 0);
}

TEST_F(Controlador, PortasDoMapaAPrimeiraAbertaEIdentificada) {
  mapa_->valores.push_back({"\\Device\\Serial0", "COM1"});
  Porta("COM5", "\\Device\\thcdcacm0");
  Porta("COM7", "\\Device\\zq4171");
  mapa_->valores.push_back({"\\Device\\THCDCACM2", "COM9"});  // another driver's case
  mapa_->valores.push_back({"\\Device\\thcdcacm3", "com4"});  // not a COM name
  Cria();
  EXPECT_EQ(visao->portas, (std::vector<std::string>{"COM5", "COM7"}));
  EXPECT_EQ(aberturas, std::vector<std::string>{"\\\\.\\COM5@9600"});
  EXPECT_TRUE(janela->TemTeste());
  for (const Controle c : {edAddress, edPorta, btConectar, lbEthernet})
    EXPECT_FALSE(visao->Habilitado(c));
  EXPECT_TRUE(visao->Habilitado(cbPorta));

  EsperaIdentificacao();
  EXPECT_EQ(visao->Texto(lbModelo), "ZQ417 L");
  EXPECT_EQ(visao->Texto(lbVersion), "03.10.00 (01/02/2016)");
  EXPECT_TRUE(visao->Visivel(lbMSG));
  EXPECT_EQ(visao->Texto(lbMSG), Oferta);
  EXPECT_TRUE(visao->Habilitado(btEnviar));
  EXPECT_EQ(Recebidos(*portas["\\\\.\\COM5"]),
            (std::vector<std::string>{"modelo", "modelo", "versao"}));
  EXPECT_EQ(relogioFalso.pausas, (std::vector<long>{200, 100, 100, 100}));

  // The next tick makes the lamp green and steady: no tick is asked for after it.
  visao->Avanca(500ms);
  EXPECT_EQ(visao->lampadasVerdes, 1);
  EXPECT_TRUE(visao->Visivel(Led));
  EXPECT_EQ(visao->Temporizados(), 0u);
}

// --- Detection display ---------------------------------------------------------------------------

// Pass after pass, each on a newly chosen port: what each verdict leaves on screen.
TEST_F(Controlador, CadaPassagemAtualizaOQuadro) {
  Porta("COM5");  // 03.10.00 of 01/02/2016: the image is newer
  Porta("COM6").impressora.versao = ":03.20.00 - 04/10/2017 08:00:00";
  Porta("COM7").impressora.Roteiriza({"model=silence"});
  Porta("COM8").impressora.etiqueta = ":20004";  // no model of the catalogue
  Cria();
  const std::string semImagem = "Sem imagem utilizável para este modelo";
  const struct {
    const char* porta;
    std::string modelo, versao, msg;
    bool atualizar;
    std::string erroImagem;  // the program has no usable image for the model
  } passos[] = {
      {"COM5", "ZQ417 L", "03.10.00 (01/02/2016)", Oferta, true, ""},
      // Up to date after an offer: the verdict changes, the button stays as it was.
      {"COM6", "ZQ417 L", "03.20.00 (04/10/2017)", JaAtualizada, true, ""},
      // A failure empties the labels and disables the button; the last verdict stays.
      {"COM7", "", "", JaAtualizada, false, ""},
      {"COM5", "ZQ417 L", "03.10.00 (01/02/2016)", Oferta, true, ""},
      {"COM8", "", "", Oferta, false, ""},
      // No usable image (its only kit refused): no version offered from the catalogue, no printer
      // called up to date, and nothing for "Atualizar" to send, even after an offer.
      {"COM5", "ZQ417 L", "03.10.00 (01/02/2016)", Oferta, true, ""},
      {"COM5", "ZQ417 L", "03.10.00 (01/02/2016)", semImagem, false, "kit recusado"},
      {"COM6", "ZQ417 L", "03.20.00 (04/10/2017)", semImagem, false, "kit recusado"},
  };
  for (const auto& p : passos) {
    SCOPED_TRACE(p.porta + (" " + p.erroImagem));
    erroImagem = p.erroImagem;
    janela->cbPortaChange(p.porta);  // COM5 at first again: each choice starts a pass
    EsperaIdentificacao();
    EXPECT_EQ(visao->Texto(lbModelo), p.modelo);
    EXPECT_EQ(visao->Habilitado(btEnviar), p.atualizar);
    EXPECT_EQ(visao->Texto(lbVersion), p.versao);
    EXPECT_TRUE(visao->Visivel(lbMSG));
    EXPECT_EQ(visao->Texto(lbMSG), p.msg);
    // The lamp: green and steady after a success; a failure makes it blink again.
    visao->Avanca(500ms);
    const bool antes = visao->Visivel(Led);
    visao->Avanca(500ms);
    EXPECT_EQ(visao->Visivel(Led), p.modelo.empty() ? !antes : true);
  }
  EXPECT_EQ(visao->lampadasVerdes, 3) << "green once per success after a blink";
  EXPECT_TRUE(visao->caixas.empty());
}

TEST_F(Controlador, PortaQueNaoAbre) {
  Porta("COM5").abre = false;
  Porta("COM6");
  Cria();
  // Before the window shows: the box, no worker, no port open; the network stays greyed.
  EXPECT_EQ(visao->caixas,
            std::vector<Caixa>{CaixaErro("Erro ao abrir porta COM5.\r\n(Acesso negado.)")});
  EXPECT_FALSE(janela->TemTeste());
  EXPECT_FALSE(janela->ImpressoraLigada().PortaAberta());
  EXPECT_FALSE(visao->Habilitado(btConectar));

  janela->cbPortaChange("COM6");
  EsperaIdentificacao();
  EXPECT_EQ(visao->Texto(lbModelo), "ZQ417 L");

  // Back to the broken one: the worker is stopped and the port closed; the display stays.
  janela->cbPortaChange("COM5");
  EXPECT_EQ(visao->caixas.back(), CaixaErro("Erro ao abrir porta COM5.\r\n(Acesso negado.)"));
  EXPECT_FALSE(janela->TemTeste());
  EXPECT_FALSE(portas["\\\\.\\COM6"]->roteiro.aberta);
  EXPECT_EQ(visao->Texto(lbModelo), "ZQ417 L");
  EXPECT_TRUE(visao->Habilitado(btEnviar));
}

TEST_F(Controlador, TrocaDePortaTerminaAPassagemAntesDeFecharAPorta) {
  Porta("COM5");
  Porta("COM6");
  Cria();
  // The pass on COM5 runs; the user picks COM6 before its hand-over is served.
  janela->cbPortaChange("COM6");
  const auto& com5 = *portas["\\\\.\\COM5"];
  EXPECT_EQ(Recebidos(com5), (std::vector<std::string>{"modelo", "modelo", "versao"}))
      << "the whole pass, then the port closed";
  EXPECT_FALSE(com5.roteiro.aberta);
  EXPECT_TRUE(janela->TemTeste());
  EsperaIdentificacao();
  EXPECT_EQ(Recebidos(*portas["\\\\.\\COM6"]),
            (std::vector<std::string>{"modelo", "modelo", "versao"}));
}

// --- The network ---------------------------------------------------------------------------------

TEST_F(Controlador, ConexaoPelaRede) {
  Cria();
  const struct {
    const char* endereco;
    const char* porta;
    std::vector<Caixa> caixas;
    std::vector<std::string> tentativas;
  } recusas[] = {
      // Not a whole number: the default error box, and no connection is tried.
      {"10.0.0.7",
       "abc",
       {{"Atualizador ZQ417", "'abc' não é um valor inteiro válido", IconeCaixa::Erro,
         BotoesCaixa::Ok}},
       {}},
      {"10.0.0.7",
       "",
       {{"Atualizador ZQ417", "'' não é um valor inteiro válido", IconeCaixa::Erro,
         BotoesCaixa::Ok}},
       {}},
      {"10.0.0.7",
       "1.5",
       {{"Atualizador ZQ417", "'1.5' não é um valor inteiro válido", IconeCaixa::Erro,
         BotoesCaixa::Ok}},
       {}},
      {"", "50000", {CaixaErro("Erro de Conexão\r\nImpressora não encontrada!")}, {":50000"}},
      {"10.0.0.8",
       " 50000 ",
       {CaixaErro("Erro de Conexão\r\nImpressora não encontrada!")},
       {"10.0.0.8:50000"}},
  };
  for (const auto& r : recusas) {
    SCOPED_TRACE(std::string(r.endereco) + " " + r.porta);
    visao->caixas.clear();
    conexoes.clear();
    janela->btConectarClick(r.endereco, r.porta);
    EXPECT_EQ(visao->caixas, r.caixas);
    EXPECT_EQ(conexoes, r.tentativas);
    EXPECT_TRUE(visao->Habilitado(btConectar));
    EXPECT_FALSE(janela->ImpressoraLigada().ModoRede());
    EXPECT_FALSE(janela->TemTeste());
  }

  visao->caixas.clear();
  janela->btConectarClick("10.0.0.7", "+50000");
  EXPECT_TRUE(visao->caixas.empty());
  EXPECT_FALSE(visao->Habilitado(btConectar));
  EXPECT_TRUE(janela->ImpressoraLigada().ModoRede());
  EXPECT_TRUE(janela->TemTeste());
  EsperaIdentificacao();
  EXPECT_EQ(visao->Texto(lbModelo), "ZQ417 L");
  EXPECT_EQ(visao->Texto(lbMSG), Oferta);
}

// --- Ports that come and go ---------------------------------------------------------------------

// The map changes under the window, one notice after another: what the window lists and shows,
// and which port it opens, afterwards.
TEST_F(Controlador, PortasQueVemEVao) {
  using Lista = std::vector<std::string>;
  const std::string Desconectada = "Impressora desconectada.";
  const struct {
    const char* nome;
    Lista inicio;       // the printer ports at start
    bool rede;          // connected to the network printer (up to date) first
    bool transferindo;  // the changes come while a transfer runs, which then fails at its entry
    std::vector<Lista> mapas;  // the map after each notice
    // Afterwards:
    Lista portas;
    int selecionada;
    Lista aberturas;  // every port opened, in order
    std::string emUso;
    std::string modelo, msg;  // the detection display; msg "" is lbMSG hidden
    bool atualizar;
    bool redeHabilitada;  // the address, its port, "Conectar"
  } casos[] = {
      // clang-format off
      // nome, inicio, rede, transferindo, mapas,
      //   portas, selecionada, aberturas, emUso, modelo, msg, atualizar, redeHabilitada
      {"a porta em uso some, outra fica", {"COM5", "COM6"}, false, false, {{"COM6"}},
        {"COM6"}, -1, {"COM5"}, "", "", Desconectada, false, false},
      {"a última porta some", {"COM5"}, false, false, {{}},
        {}, -1, {"COM5"}, "", "", Desconectada, false, true},
      {"aparece sem porta em uso", {}, false, false, {{"COM5"}},
        {"COM5"}, 0, {"COM5"}, "COM5", "ZQ417 L", Oferta, true, false},
      {"aparece com outra em uso", {"COM5"}, false, false, {{"COM3", "COM5"}},
        {"COM3", "COM5"}, 1, {"COM5"}, "COM5", "ZQ417 L", Oferta, true, false},
      {"outra some, a em uso fica", {"COM3", "COM5"}, false, false, {{"COM3"}},
        {"COM3"}, 0, {"COM3"}, "COM3", "ZQ417 L", Oferta, true, false},
      {"religada com o mesmo nome", {"COM5"}, false, false, {{}, {"COM5"}},
        {"COM5"}, 0, {"COM5", "COM5"}, "COM5", "ZQ417 L", Oferta, true, false},
      {"trocada de porta de uma vez", {"COM5"}, false, false, {{"COM6"}},
        {"COM6"}, 0, {"COM5", "COM6"}, "COM6", "ZQ417 L", Oferta, true, false},
      // Nothing reaches the link until the transfer's outcome; then the list, the port gone and
      // the one that came.
      {"durante a transferência", {"COM5"}, false, true, {{"COM6"}},
        {"COM6"}, 0, {"COM5", "COM6"}, "COM6", "ZQ417 L", Oferta, true, false},
      // A printer plugged in takes the place of the network connection, as at start...
      {"depois de uma conexão pela rede", {}, true, false, {{"COM5"}},
        {"COM5"}, 0, {"COM5"}, "COM5", "ZQ417 L", Oferta, true, false},
      // ...and when it goes, the network way is open again.
      {"a USB some depois de tomar o lugar da rede", {}, true, false, {{"COM5"}, {}},
        {}, -1, {"COM5"}, "", "", Desconectada, false, true},
      // clang-format on
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Recomeca();
    RelogioComPortao portao(tempos::PausaConsultaTransferencia, 4);
    if (c.transferindo) relogio = &portao;
    Mapa(c.inicio);
    // The version re-check goes unanswered: the program goes on after the outcome.
    if (c.transferindo)
      for (auto& [caminho, p] : portas) p->impressora.Roteiriza({"version.2=silence"});
    rede.impressora.versao = ":03.20.00 - 04/10/2017 08:00:00";
    Cria();
    ASSERT_EQ(vigia.criados, 1);
    EsperaIdentificacao();
    if (c.rede) {
      janela->btConectarClick("10.0.0.7", "50000");
      EsperaIdentificacao();
      ASSERT_EQ(visao->Texto(lbMSG), JaAtualizada);
    }
    if (c.transferindo) {
      janela->btEnviarClick();
      ASSERT_TRUE(portao.EsperaParar());
    }
    const Lista antes = visao->portas;
    const Lista abertasAntes = aberturas;
    for (const Lista& mapa : c.mapas) Muda(mapa);
    if (c.transferindo) {
      EXPECT_EQ(visao->portas, antes) << "listed only after the outcome";
      EXPECT_EQ(aberturas, abertasAntes);
      EXPECT_TRUE(portas["\\\\.\\COM5"]->roteiro.aberta);
      portao.Libera();
      ASSERT_TRUE(visao->RodaAte([&] { return !janela->TransferenciaEmCurso(); }));
      EXPECT_EQ(visao->caixas.back(), CaixaErro("Tente novamente!"));
      EsperaIdentificacao();
    }

    EXPECT_EQ(visao->portas, c.portas);
    EXPECT_EQ(visao->selecionada, c.selecionada);
    Lista abertas;
    for (const std::string& a : aberturas) abertas.push_back(a.substr(4, a.find('@') - 4));
    EXPECT_EQ(abertas, c.aberturas);
    for (const auto& [caminho, p] : portas)
      EXPECT_EQ(p->roteiro.aberta, caminho == "\\\\.\\" + c.emUso) << caminho;
    EXPECT_FALSE(janela->ImpressoraLigada().ModoRede()) << "no network link after a port's change";
    EXPECT_EQ(janela->TemTeste(), !c.emUso.empty()) << "a worker only on a port in use";
    EXPECT_EQ(visao->Texto(lbModelo), c.modelo);
    EXPECT_EQ(visao->Texto(lbVersion), c.modelo.empty() ? "" : "03.10.00 (01/02/2016)");
    EXPECT_EQ(visao->Visivel(lbMSG), !c.msg.empty());
    if (!c.msg.empty()) {
      EXPECT_EQ(visao->Texto(lbMSG), c.msg);
    }
    EXPECT_EQ(visao->Habilitado(btEnviar), c.atualizar);
    EXPECT_EQ(visao->Habilitado(cbPorta), !c.portas.empty());
    for (const Controle rc : {edAddress, edPorta, btConectar, lbEthernet})
      EXPECT_EQ(visao->Habilitado(rc), c.redeHabilitada) << static_cast<int>(rc);
    // The lamp: green and steady with a printer identified, blinking without.
    visao->Avanca(500ms);
    const bool antesLed = visao->Visivel(Led);
    visao->Avanca(500ms);
    EXPECT_EQ(visao->Visivel(Led), c.modelo.empty() ? !antesLed : true);
    EXPECT_EQ(janela->ImprDetectada(), !c.modelo.empty());

    // "Atualizar" acts only on the printer shown: with none, nothing is sent to any port.
    if (!c.atualizar) {
      std::map<std::string, std::size_t> ouvidos;
      for (const auto& [caminho, p] : portas) ouvidos[caminho] = p->impressora.recebidos.size();
      visao->caixas.clear();
      Atualiza();
      EXPECT_EQ(visao->caixas, (std::vector<Caixa>{Confirmacao, CaixaErro("Tente novamente!")}));
      for (const auto& [caminho, p] : portas)
        EXPECT_EQ(p->impressora.recebidos.size(), ouvidos[caminho]) << caminho;
    }
    janela.reset();
    EXPECT_FALSE(vigia.vivo) << "the watch stops with the window";
    relogio = &relogioFalso;
  }
}

// A change of the map while the confirmation waits for the user is looked at before anything is
// sent: the printer the user said "Sim" for is gone, or is no longer the one the link reaches.
TEST_F(Controlador, MudancaDuranteAConfirmacao) {
  const struct {
    const char* nome;
    std::vector<std::string> inicio;
    bool rede;
    std::vector<std::string> mapa;  // while the box is up
    std::string modelo;             // the display afterwards
  } casos[] = {
      {"a impressora confirmada some", {"COM5"}, false, {}, ""},
      {"uma USB toma o lugar da rede", {}, true, {"COM5"}, "ZQ417 L"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Recomeca();
    Mapa(c.inicio);
    Cria();
    EsperaIdentificacao();
    if (c.rede) {
      janela->btConectarClick("10.0.0.7", "50000");
      EsperaIdentificacao();
    }
    ASSERT_TRUE(visao->Habilitado(btEnviar));
    const std::size_t redeOuviu = rede.impressora.recebidos.size();
    std::map<std::string, std::size_t> ouvidos;
    bool mudou = false;
    visao->aoMostrarCaixa = [&](const Caixa& caixa) {
      if (caixa != Confirmacao || std::exchange(mudou, true)) return;
      Mapa(c.mapa);
      for (const auto& [caminho, p] : portas) ouvidos[caminho] = p->impressora.recebidos.size();
      vigia.Avisa();
      visao->Atende();  // the box's own event loop
      EXPECT_EQ(aberturas.size(), c.inicio.size()) << "nothing opened while the box is up";
    };
    Atualiza();
    EXPECT_EQ(janela->UltimaTransferencia(), R::ImpressoraMudou);
    EXPECT_EQ(visao->caixas, (std::vector<Caixa>{Confirmacao, CaixaErro("Tente novamente!")}));
    EXPECT_EQ(rede.impressora.recebidos.size(), redeOuviu);
    for (const auto& [caminho, p] : portas) {
      // Only the identification of a printer that came, never an update.
      const auto tipos = Recebidos(*p);
      const std::vector<std::string> depois(tipos.begin() + static_cast<long>(ouvidos[caminho]),
                                            tipos.end());
      const std::vector<std::string> esperados =
          c.modelo.empty() ? std::vector<std::string>{}
                           : std::vector<std::string>{"modelo", "modelo", "versao"};
      EXPECT_EQ(depois, esperados) << caminho;
    }
    EXPECT_EQ(visao->Texto(lbModelo), c.modelo);
  }
}

// --- "Atualizar" ---------------------------------------------------------------------------------

// Every outcome, from the confirmation on: what the user is told, and what follows.
TEST_F(Controlador, CadaDesfechoDaAtualizacao) {
  const struct {
    const char* nome;
    std::vector<std::string> roteiro;  // the printer's, as the emulator takes it
    bool confirma = true;
    std::string erroImagem;
    R resultado;
    std::optional<Caixa> caixa;          // after the confirmation
    bool termina;                        // the application ends
    std::vector<std::string> recebidos;  // what the printer heard after identification
  } casos[] = {
      {"sucesso",
       {},
       true,
       "",
       R::Sucesso,
       Caixa{"Aviso", Sucesso, IconeCaixa::Informacao, BotoesCaixa::Ok},
       true,
       {"versao", "entrada", "cabecalho", "bloco", "bloco", "bloco", "fim"}},
      {"não", {}, false, "", R::Cancelada, std::nullopt, false, {}},
      {"versão calada",
       {"version.2=silence"},
       true,
       "",
       R::SemRespostaVersao,
       CaixaErro("Tente novamente!"),
       false,
       {"versao"}},
      // The entry packet went and nothing came back: the printer may be in update mode.
      {"entrada calada",
       {"entry=silence"},
       true,
       "",
       R::SemRespostaEntrada,
       CaixaErro("A impressora não respondeu ao pedido de atualização e pode estar em modo de "
                 "atualização, esperando o firmware.\r\n\nAtualize a impressora de novo."),
       true,
       {"versao", "entrada"}},
      {"cabeçalho 15 04",
       {"header.1=hex:1504"},
       true,
       "",
       R::CabecalhoRecusado,
       CaixaErro("Erro ao transferir arquivo [0]."),
       true,
       {"versao", "entrada", "cabecalho"}},
      {"bloco 15 04",
       {"block.1.1=hex:1504"},
       true,
       "",
       R::BlocoRecusado3,
       CaixaErro("Erro ao transferir arquivo [3]."),
       true,
       {"versao", "entrada", "cabecalho", "bloco", "bloco"}},
      {"bloco calado",
       {"block.2.1=silence"},
       true,
       "",
       R::ImpressoraNaoResponde,
       CaixaErro("Impressora não responde!"),
       true,
       {"versao", "entrada", "cabecalho", "bloco", "bloco", "bloco"}},
      {"fim 15 04",
       {"end=hex:1504"},
       true,
       "",
       R::FimRecusado,
       CaixaErro("Erro ao transferir arquivo [5]."),
       true,
       {"versao", "entrada", "cabecalho", "bloco", "bloco", "bloco", "fim"}},
      {"fim 15 01",
       {"end=hex:1501"},
       true,
       "",
       R::FimSemMensagem,
       std::nullopt,
       true,
       {"versao", "entrada", "cabecalho", "bloco", "bloco", "bloco", "fim"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Recomeca();
    PortaDoSistema& p = Porta("COM5");
    p.impressora.Roteiriza(c.roteiro);
    erroImagem = c.erroImagem;
    Cria();
    EsperaIdentificacao();
    ASSERT_TRUE(visao->Habilitado(btEnviar));
    const std::size_t identificacao = p.impressora.recebidos.size();
    visao->confirma = c.confirma;
    // What the printer receives from here on joins the lock's line of events.
    p.roteiro.impressora = [&p, this](const Bytes& quadro) {
      p.impressora.Recebe(quadro);
      eventosTrava.push_back(p.impressora.Tipos().back());
    };

    Atualiza();
    // The computer is kept up from just before the entry packet to the outcome, and only then.
    std::vector<std::string> linhaDoTempo = c.recebidos;
    if (const auto entrada = std::find(linhaDoTempo.begin(), linhaDoTempo.end(), "entrada");
        entrada != linhaDoTempo.end()) {
      linhaDoTempo.insert(entrada, "trava");
      linhaDoTempo.push_back("solta");
    }
    EXPECT_EQ(eventosTrava, linhaDoTempo);
    EXPECT_EQ(janela->UltimaTransferencia(), c.resultado);
    std::vector<Caixa> caixas{Confirmacao};
    if (c.caixa) caixas.push_back(*c.caixa);
    EXPECT_EQ(visao->caixas, caixas);
    EXPECT_EQ(visao->encerramentos, c.termina ? 1 : 0);
    const auto tipos = Recebidos(p);
    EXPECT_EQ(
        std::vector<std::string>(tipos.begin() + static_cast<long>(identificacao), tipos.end()),
        c.recebidos);
    EXPECT_EQ(janela->TemTeste(), !c.confirma) << "after \"Sim\", no detection until a change";
    EXPECT_TRUE(janela->PodeFechar());
    // Every update confirmed leaves its line in the history, told as the command line tells it;
    // "Não" asked nothing of the printer and leaves none.
    ASSERT_EQ(registros.size(), c.confirma ? 1u : 0u);
    if (c.confirma) {
      const RegistroHistorico& r = registros.front();
      const DescricaoComando& d = Descreve(c.resultado).Comando();
      EXPECT_EQ(r.alvo, "COM5");
      EXPECT_EQ(r.modelo, "ZQ417 L");
      EXPECT_EQ(r.versaoAntes + " (" + r.dataAntes + ")", "03.10.00 (01/02/2016)");
      EXPECT_EQ(r.resultado, d.json);
      EXPECT_EQ(r.saida, d.saida);
      EXPECT_EQ(r.emModoAtualizacao, c.termina);
      EXPECT_EQ(r.imagem.has_value(), c.erroImagem.empty()) << "the image the transfer took";
      // The box's words on one line; the image's refusal has no fixed words, it names the file;
      // an outcome with no box has words of its own in the history, as the command line's.
      EXPECT_EQ(r.mensagem, EmUmaLinha(c.caixa ? c.caixa->texto
                                               : std::string(Descreve(c.resultado).Palavras())));
      EXPECT_EQ(r.proximoPasso, Descreve(c.resultado).Comando().proximoPasso);
    }
    if (c.resultado == R::SemRespostaEntrada) {
      // The printer never said it entered update mode: the window kept its close box (closing was
      // refused from the entry packet on) and ends once the outcome is told.
      EXPECT_FALSE(visao->semFechar);
      EXPECT_TRUE(visao->fimDaSessao.empty());
    } else if (c.termina) {
      // Past the entry step the window lost its close box and its button for good, and held the
      // session until the outcome was told.
      EXPECT_TRUE(visao->semFechar);
      EXPECT_FALSE(visao->Habilitado(btEnviar));
      EXPECT_EQ(visao->fimDaSessao, (std::vector<std::string>{std::string(TextoFimDaSessao), ""}));
    } else {
      EXPECT_TRUE(visao->fimDaSessao.empty());
      EXPECT_FALSE(visao->semFechar);
      EXPECT_TRUE(visao->Habilitado(btEnviar)) << "the user may try again";
    }
  }
}

TEST_F(Controlador, DuranteATransferenciaAJanelaAtendeENadaChegaAoLink) {
  RelogioComPortao portao;
  relogio = &portao;
  PortaDoSistema& com5 = Porta("COM5");
  Porta("COM6");
  Cria();
  EsperaIdentificacao();
  janela->btEnviarClick();
  ASSERT_TRUE(portao.EsperaParar());

  // The transfer waits in its 5000 ms pause; the window goes on handling its events.
  ASSERT_TRUE(visao->RodaAte([&] { return visao->semFechar; }));
  EXPECT_TRUE(visao->Visivel(lbAguarde));
  EXPECT_FALSE(visao->Habilitado(btEnviar));
  EXPECT_TRUE(janela->TransferenciaEmCurso());
  EXPECT_FALSE(janela->PodeFechar());
  janela->btEnviarClick();  // a click that got through: no second run, no second question
  janela->cbPortaChange("COM6");
  janela->btConectarClick("10.0.0.7", "50000");
  EXPECT_EQ(visao->caixas, std::vector<Caixa>{Confirmacao});
  EXPECT_EQ(aberturas, std::vector<std::string>{"\\\\.\\COM5@9600"});
  EXPECT_TRUE(conexoes.empty());
  EXPECT_TRUE(com5.roteiro.aberta);

  portao.Libera();
  ASSERT_TRUE(visao->RodaAte([&] { return !janela->TransferenciaEmCurso(); }));
  EXPECT_EQ(janela->UltimaTransferencia(), R::Sucesso);
  EXPECT_FALSE(visao->Visivel(lbAguarde));
  EXPECT_FALSE(visao->Visivel(ProgressBar));
  EXPECT_EQ(visao->maximo, 3);
  EXPECT_EQ(visao->posicoes, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(visao->caixas.back().texto, Sucesso);
  EXPECT_EQ(visao->encerramentos, 1);
}

// Closing during a transfer: before the entry packet the run is called off and the program ends
// with nothing said to the printer of an update; from the entry packet on, refused until the end.
TEST_F(Controlador, FecharDuranteATransferencia) {
  const struct {
    const char* nome;
    std::chrono::milliseconds pausaParada;  // where the transfer is held when the user closes
    int vez;                                // detection pauses 200, 100, 100, 100 first
    bool fecha;
    std::vector<std::string> recebidos;  // after identification
  } casos[] = {
      {"na releitura da versão", tempos::PausaConsultaTransferencia, 4, true, {"versao"}},
      {"na pausa antes do pronto",
       tempos::PausaAntesPronto,
       1,
       false,
       {"versao", "entrada", "cabecalho", "bloco", "bloco", "bloco", "fim"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Recomeca();
    RelogioComPortao portao(c.pausaParada, c.vez);
    relogio = &portao;
    PortaDoSistema& p = Porta("COM5");
    Cria();
    EsperaIdentificacao();
    const std::size_t identificacao = p.impressora.recebidos.size();
    janela->btEnviarClick();
    ASSERT_TRUE(portao.EsperaParar());
    EXPECT_FALSE(janela->PedeFechar());
    EXPECT_FALSE(janela->PedeFechar()) << "asked twice, still one answer";
    portao.Libera();
    ASSERT_TRUE(visao->RodaAte([&] { return !janela->TransferenciaEmCurso(); }));
    EXPECT_EQ(visao->encerramentos, 1);
    const auto tipos = Recebidos(p);
    EXPECT_EQ(
        std::vector<std::string>(tipos.begin() + static_cast<long>(identificacao), tipos.end()),
        c.recebidos);
    // Called off: no message; refused: the transfer's own outcome and message.
    EXPECT_EQ(visao->caixas.size(), c.fecha ? 1u : 2u);
    // The history says what became of the update: called off by the close, or its own outcome.
    ASSERT_EQ(registros.size(), 1u);
    EXPECT_EQ(registros[0].resultado, c.fecha ? "cancelled" : "updated");
    EXPECT_EQ(registros[0].emModoAtualizacao, !c.fecha);
    janela.reset();
    relogio = &relogioFalso;
  }
}

// The end of the session (shutdown, restart, sign-out) while the window is up: with nothing
// running it may end; before the entry packet the run is called off as by a close, and it may end;
// from the entry packet on it may not, and the session is held, with its reason, until the
// outcome has been told.
TEST_F(Controlador, FimDaSessao) {
  const struct {
    const char* nome;
    std::optional<std::chrono::milliseconds> pausaParada;  // none: no transfer runs
    int vez;
    bool termina;                                        // the session may end
    std::vector<std::string> fimDaSessaoDuranteAEspera;  // the reason the session is held for
    std::vector<std::string> recebidos;                  // after identification
    std::size_t caixas;                                  // the confirmation, and the outcome's
  } casos[] = {
      {"sem transferência", std::nullopt, 0, true, {}, {}, 0},
      {"na releitura da versão", tempos::PausaConsultaTransferencia, 4, true, {}, {"versao"}, 1},
      {"na pausa antes do pronto",
       tempos::PausaAntesPronto,
       1,
       false,
       {std::string(TextoFimDaSessao)},
       {"versao", "entrada", "cabecalho", "bloco", "bloco", "bloco", "fim"},
       2},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Recomeca();
    RelogioComPortao portao(c.pausaParada.value_or(0ms), c.vez);
    relogio = &portao;
    PortaDoSistema& p = Porta("COM5");
    Cria();
    EsperaIdentificacao();
    const std::size_t identificacao = p.impressora.recebidos.size();
    if (c.pausaParada) {
      janela->btEnviarClick();
      ASSERT_TRUE(portao.EsperaParar());
      // What the transfer has told the window so far is on screen.
      ASSERT_TRUE(visao->RodaAte([&] { return c.vez != 1 || visao->semFechar; }));
    }
    EXPECT_EQ(visao->fimDaSessao, c.fimDaSessaoDuranteAEspera);
    EXPECT_EQ(janela->PedeFimDaSessao(), c.termina);
    EXPECT_EQ(janela->PedeFimDaSessao(), c.termina) << "asked twice, still one answer";
    // A refusal is told on the window itself; a yes leaves the verdict where it was.
    EXPECT_EQ(visao->Texto(lbMSG), c.termina ? Oferta : std::string(TextoFimDaSessaoRecusado));
    portao.Libera();
    ASSERT_TRUE(visao->RodaAte([&] { return !janela->TransferenciaEmCurso(); }));
    const auto tipos = Recebidos(p);
    EXPECT_EQ(
        std::vector<std::string>(tipos.begin() + static_cast<long>(identificacao), tipos.end()),
        c.recebidos);
    EXPECT_EQ(visao->caixas.size(), c.caixas);
    // A run called off ends the program as a close does; one that went on ends after its outcome,
    // and lets the session go then.
    EXPECT_EQ(visao->encerramentos, c.pausaParada ? 1 : 0);
    if (!c.termina) {
      EXPECT_EQ(visao->fimDaSessao, (std::vector<std::string>{std::string(TextoFimDaSessao), ""}));
    } else {
      EXPECT_TRUE(visao->fimDaSessao.empty());
    }
    janela.reset();
    relogio = &relogioFalso;
  }
}

// The session ends while "Confirma atualização?" is up: the window goes as the system ends it,
// and the answer that comes back after that starts nothing.
TEST_F(Controlador, FimDaSessaoComAPerguntaNaTela) {
  PortaDoSistema& p = Porta("COM5");
  Cria();
  EsperaIdentificacao();
  const std::size_t identificacao = p.impressora.recebidos.size();
  visao->aoMostrarCaixa = [&](const Caixa&) {
    EXPECT_TRUE(janela->PedeFimDaSessao());
    janela->FormDestroy();
  };
  janela->btEnviarClick();
  EXPECT_FALSE(janela->TransferenciaEmCurso());
  EXPECT_EQ(janela->UltimaTransferencia(), R::Cancelada);
  EXPECT_EQ(p.impressora.recebidos.size(), identificacao);
  EXPECT_FALSE(p.roteiro.aberta);
}

// A network error is one more outcome: the user hears the connection is lost, and past the entry
// step that the printer waits in update mode; then the program ends.
TEST_F(Controlador, ConexaoPerdidaNaTransferencia) {
  const struct {
    int envio;  // of the sends after identification: 1 version, 2 entry, 3 header, 4 block 0
    R resultado;
    std::string texto;
    bool termina;
  } casos[] = {
      {1, R::ConexaoPerdida, "Conexão com a impressora perdida!\r\nTente novamente!", false},
      {5, R::ConexaoPerdidaEmModo,
       "Conexão com a impressora perdida!\r\n\nA impressora ficou em modo de atualização e "
       "precisa ser atualizada de novo.",
       true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.envio);
    Recomeca();
    falhaNoEnvio = 3 + c.envio;  // identification sends three queries
    Cria();
    janela->btConectarClick("10.0.0.7", "50000");
    EsperaIdentificacao();
    Atualiza();
    EXPECT_EQ(janela->UltimaTransferencia(), c.resultado);
    EXPECT_EQ(visao->caixas, (std::vector<Caixa>{Confirmacao, CaixaErro(c.texto)}));
    EXPECT_EQ(visao->encerramentos, c.termina ? 1 : 0);
    EXPECT_EQ(visao->semFechar, c.termina);
    // Before update mode the way back is a new connection.
    EXPECT_EQ(visao->Habilitado(btConectar), !c.termina);
  }
}

// "Atualizar" acts on the printer of the port chosen now, never on an earlier identification.
TEST_F(Controlador, SoAIdentificacaoDaPortaEscolhidaAgora) {
  PortaDoSistema& com5 = Porta("COM5");
  PortaDoSistema& com6 = Porta("COM6");
  com6.impressora.versao = ":03.00.00 - 02/03/2015 11:22:33";
  PortaDoSistema& com7 = Porta("COM7");
  com7.impressora.Roteiriza({"model=silence"});
  Porta("COM8").abre = false;
  Cria();
  EsperaIdentificacao();
  ASSERT_TRUE(visao->Habilitado(btEnviar));
  const std::size_t com5Antes = com5.impressora.recebidos.size();

  // A silent printer on COM7, "Atualizar" clicked before its pass has reported: the pass ends,
  // says nothing was identified, and nothing is sent.
  janela->cbPortaChange("COM7");
  EXPECT_TRUE(visao->Habilitado(btEnviar)) << "the display keeps the last pass until the next";
  Atualiza();
  EXPECT_EQ(visao->caixas, (std::vector<Caixa>{Confirmacao, CaixaErro("Tente novamente!")}));
  EXPECT_EQ(Recebidos(com7), (std::vector<std::string>{"modelo", "modelo"}));
  EXPECT_EQ(com5.impressora.recebidos.size(), com5Antes);

  // A port that did not open: nothing to update.
  visao->caixas.clear();
  janela->cbPortaChange("COM8");
  visao->caixas.clear();
  Atualiza();
  EXPECT_EQ(visao->caixas, (std::vector<Caixa>{Confirmacao, CaixaErro("Tente novamente!")}));

  // Another printer on COM6: its own date goes back to it in the entry packet.
  visao->caixas.clear();
  janela->cbPortaChange("COM6");
  Atualiza();
  EXPECT_EQ(janela->UltimaTransferencia(), R::Sucesso);
  const auto& recebidos = com6.impressora.recebidos;
  const auto entrada = std::find_if(recebidos.begin(), recebidos.end(),
                                    [](const auto& p) { return p.tipo == "entrada"; });
  ASSERT_NE(entrada, recebidos.end());
  EXPECT_EQ(Bytes(entrada->bytes.begin() + 3, entrada->bytes.begin() + 22),
            BytesDe("02/03/2015 11:22:33"));
  EXPECT_EQ(com5.impressora.recebidos.size(), com5Antes);
}

// A thread the system will not start: a clear message, and nothing left waiting for it.
TEST_F(Controlador, FioQueOSistemaRecusa) {
  Porta("COM5");
  fiosPermitidos = 0;
  Cria();
  ASSERT_EQ(visao->caixas.size(), 1u);
  EXPECT_EQ(visao->caixas[0].titulo, "Erro");
  EXPECT_EQ(
      visao->caixas[0].texto.rfind("Não foi possível iniciar a identificação da impressora.", 0),
      0u)
      << visao->caixas[0].texto;
  EXPECT_FALSE(janela->TemTeste());

  fiosPermitidos = 1;  // detection gets its thread; the transfer does not
  janela->cbPortaChange("COM5");
  EsperaIdentificacao();
  visao->caixas.clear();
  janela->btEnviarClick();
  ASSERT_EQ(visao->caixas.size(), 2u);
  EXPECT_EQ(visao->caixas[1].texto.rfind("Não foi possível iniciar a atualização.", 0), 0u);
  EXPECT_FALSE(janela->TransferenciaEmCurso());
  EXPECT_TRUE(janela->PodeFechar());
  EXPECT_EQ(visao->encerramentos, 0);
}

}  // namespace
}  // namespace zq417
