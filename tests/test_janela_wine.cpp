// The Windows window under Wine on the test run's X display: it appears with its caption, size and
// every control where the layout puts it, identifies the printer on COM5 and updates it through
// "Atualizar" and "Sim", and, with no COM port, connects to an address and port typed into its
// network boxes. The window is looked at from outside, as a user's tools would: inspetor-janela.exe
// walks its controls and reads its message boxes, and xdotool clicks and types where the walk says
// the controls are. No pixel is guessed and the window carries no test code.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>

#include "controller/LayoutJanela.h"
#include "tests/apoio/EmuladorExterno.h"
#include "tests/apoio/Wine.h"

namespace zq417 {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using teste::EmuladorExterno;
using teste::Processo;
using teste::ProgramaWindows;
using teste::RodaWine;
using teste::Wine;
using enum Controle;

// The window's caption up to the program's version.
constexpr const char* Titulo = "ATUALIZADOR IMPRESSORAS ZQ417 ";
// The Win32 window numbers its controls from here, in the layout's order.
constexpr int IdPrimeiroControle = 100;

// Runs an X tool on the test's display; true when it ended well.
bool X(const std::vector<std::string>& argumentos) {
  Processo p(argumentos);
  return p.Espera(20s) == 0;
}

// The inspector's report, or nothing when it found nothing to report on.
std::optional<json> Inspeciona(const std::vector<std::string>& argumentos) {
  std::vector<std::string> comando{ProgramaWindows("inspetor-janela.exe")};
  comando.insert(comando.end(), argumentos.begin(), argumentos.end());
  const teste::Resultado r = RodaWine(comando, 30s);
  if (r.codigo != 0) return std::nullopt;
  return json::parse(r.saida);
}

// A control of the inspector's walk of the window.
const json& ControleDe(const json& janela, Controle c) {
  const int id = IdPrimeiroControle + static_cast<int>(c);
  for (const json& controle : janela["controls"])
    if (controle["id"] == id) return controle;
  throw std::runtime_error("no control " + std::string(LayoutDe(c).nome) + " in the window");
}
std::string Texto(const json& janela, Controle c) {
  return ControleDe(janela, c)["text"];
}
bool Visivel(const json& janela, Controle c) {
  return ControleDe(janela, c)["visible"];
}
bool Habilitado(const json& janela, Controle c) {
  return ControleDe(janela, c)["enabled"];
}

// The window program, in Brazilian Portuguese, with stand-in firmware.
class JanelaNoWine : public teste::NoWine {
 protected:
  void SetUp() override {
    NoWine::SetUp();
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the window tests need an X display";
    ::setenv("LANG", "pt_BR.UTF-8", 1);
    ::setenv("ZQ417_FIRMWARE_DIR", (pasta_ / "firmware").c_str(), 1);
    teste::GravaImagensSubstitutas(pasta_ / "firmware");
    // With no window manager, Wine waits 2 s for one each time a window hides, unless it manages
    // its windows itself.
    static const bool semGerente = RodaWine({"reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v",
                                             "Managed", "/t", "REG_SZ", "/d", "N", "/f"})
                                       .codigo == 0;
    ASSERT_TRUE(semGerente);
  }
  void TearDown() override {
    janela_.reset();
    ::unsetenv("ZQ417_FIRMWARE_DIR");
    NoWine::TearDown();
  }

  void Abre() {
    janela_ = std::make_unique<Processo>(
        std::vector<std::string>{Wine, ProgramaWindows("zq417-updater.exe")});
  }

  // The walk of the window once `condicao` holds; nothing when it did not come to hold in time
  // (a hang guard) or the program ended. What was last seen is kept for the failure's message.
  std::optional<json> EsperaJanela(const std::function<bool(const json&)>& condicao,
                                   std::chrono::milliseconds limite = 60s) {
    const auto prazo = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < prazo && !janela_->Terminou()) {
      if (const auto j = Inspeciona({"window", Titulo})) {
        ultima_ = j->dump(1);
        if (condicao(*j)) return j;
      }
      std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
  }
  std::optional<json> EsperaMostrada() {
    return EsperaJanela([](const json& j) { return j["visible"] == true; });
  }
  // The message box the program shows, once it is up and drawn: every box of the program has an
  // icon, which the inspector reads off the screen.
  std::optional<json> EsperaCaixa(std::chrono::milliseconds limite = 60s) {
    const auto prazo = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < prazo && !janela_->Terminou()) {
      if (const auto caixa = Inspeciona({"box", Titulo})) {
        ultima_ = caixa->dump(1);
        if ((*caixa)["icon"] != "") return caixa;
      }
      std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
  }

  // A real click at the middle of the control, where the walk says it is.
  bool Clica(const json& janela, Controle c) {
    const json& r = ControleDe(janela, c)["rect"];
    const int x = (r[0].get<int>() + r[2].get<int>()) / 2;
    const int y = (r[1].get<int>() + r[3].get<int>()) / 2;
    return X({"/usr/bin/xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  }
  bool Tecla(const std::string& tecla) { return X({"/usr/bin/xdotool", "key", tecla}); }
  // Replaces the text of an edit box with `texto`, typed.
  bool Digita(const json& janela, Controle c, const std::string& texto) {
    if (!Clica(janela, c) || !Tecla("End")) return false;
    for (int i = 0; i < 20; ++i)
      if (!Tecla("BackSpace")) return false;
    return X({"/usr/bin/xdotool", "type", "--delay", "30", texto});
  }
  // Started with no COM port, the window connected to the printer on the loopback `porta` by
  // typing and clicking as a user would: its walk once "Atualizar" is enabled (the printer
  // identified); nothing when a step failed or the identification did not come in time.
  std::optional<json> ConectaPelaRede(int porta) {
    Mapa({});
    Abre();
    const auto janela = EsperaMostrada();
    if (!janela || !Digita(*janela, edAddress, "127.0.0.1") ||
        !Digita(*janela, edPorta, std::to_string(porta)) || !Clica(*janela, btConectar))
      return std::nullopt;
    return EsperaJanela([](const json& j) { return Habilitado(j, btEnviar); });
  }
  std::string Ultima() const { return "last seen: " + ultima_ + "\n" + janela_->Erros(); }

  std::unique_ptr<Processo> janela_;
  std::string ultima_;
};

// Pixels of the layout at `dpi` dots per inch, rounded as the window rounds them.
int Escala(int pixels, int dpi) {
  return (pixels * dpi + 48) / 96;
}

// Every control of the window against its row of the layout at `dpi`: kind, text, place and size,
// state, and the order Tab moves the focus in. The window has no COM port.
void ComparaComALayout(const json& janela, int dpi) {
  const json& cliente = janela["client"];
  const int x0 = cliente[0], y0 = cliente[1];
  EXPECT_EQ(cliente[2].get<int>() - x0, Escala(LarguraJanela, dpi));
  EXPECT_EQ(cliente[3].get<int>() - y0, Escala(AlturaJanela, dpi));

  const std::map<TipoControle, std::string> classes{
      {TipoControle::Rotulo, "Static"},      {TipoControle::Texto, "Static"},
      {TipoControle::Moldura, "Static"},     {TipoControle::Lista, "ComboBox"},
      {TipoControle::Edicao, "Edit"},        {TipoControle::Botao, "Button"},
      {TipoControle::Imagem, "ZQ417Imagem"}, {TipoControle::Progresso, "msctls_progress32"},
  };
  // With no COM port the controller greys the port's side at start; the lamp blinks.
  const std::set<Controle> cinzaSemPorta{cbPorta, lbUSB};
  ASSERT_EQ(janela["controls"].size(), NumeroControles);
  for (const ControleLayout& c : ControlesJanela) {
    SCOPED_TRACE(std::string(c.nome));
    const json& w = ControleDe(janela, c.controle);
    EXPECT_EQ(w["class"], classes.at(c.tipo));
    EXPECT_EQ(w["text"], std::string(c.texto));
    const json& r = w["rect"];
    const int x = r[0].get<int>() - x0, y = r[1].get<int>() - y0;
    const int largura = r[2].get<int>() - r[0].get<int>();
    const int altura = r[3].get<int>() - r[1].get<int>();
    EXPECT_EQ(x, Escala(c.area.x, dpi));
    EXPECT_EQ(y, Escala(c.area.y, dpi));
    if (c.tipo == TipoControle::Rotulo) {
      // A label is as wide as its text and as high as its font's line: a face of other metrics,
      // another size or a text that wraps would not fit the design's measure.
      if (c.texto.empty()) {
        EXPECT_EQ(largura, 0);
      } else {
        EXPECT_NEAR(largura, Escala(c.area.largura, dpi), Escala(3, dpi));
      }
      EXPECT_GE(altura, Escala(c.fonte->pixels, dpi));
      EXPECT_LE(altura, Escala(c.fonte->pixels, dpi) * 3 / 2);
    } else {
      EXPECT_EQ(largura, Escala(c.area.largura, dpi));
      EXPECT_EQ(altura, Escala(c.area.altura, dpi));
    }
    if (c.controle != Led) {
      EXPECT_EQ(w["visible"], c.visivel);
    }
    EXPECT_EQ(w["enabled"], c.habilitado && !cinzaSemPorta.contains(c.controle));
    EXPECT_EQ(w["tabstop"], c.ordemFoco > 0);
    if (c.tipo == TipoControle::Progresso) {
      EXPECT_EQ(w["maximum"], c.maximo);
    }
  }
  // Tab goes through the focus stops in the order they stack in.
  std::vector<int> ordem, esperada;
  for (const json& w : janela["controls"])
    if (w["tabstop"] == true) ordem.push_back(w["id"]);
  for (const Controle c : OrdemFoco) esperada.push_back(IdPrimeiroControle + static_cast<int>(c));
  EXPECT_EQ(ordem, esperada);
}

// The window as the layout's rows make it: as it starts, at 96 dots per inch, and once the system
// tells it (WM_DPICHANGED) that its screen is now at 150 %, with the window rectangle it suggests.
// Wine keeps every screen at 96 and has no per-monitor awareness, so the message is sent here.
TEST_F(JanelaNoWine, ControlesComoALayout) {
  Mapa({});
  Abre();
  auto janela = EsperaMostrada();
  ASSERT_TRUE(janela) << Ultima();
  // Found by its title as the system shows it, the program's version after it.
  Processo busca(
      {"/usr/bin/xdotool", "search", "--name", "^ATUALIZADOR IMPRESSORAS ZQ417 [0-9.]+$"});
  EXPECT_EQ(busca.Espera(20s), 0);
  EXPECT_FALSE(busca.Saida().empty());
  EXPECT_TRUE((*janela)["sysmenu"]);
  EXPECT_FALSE((*janela)["box"]);

  for (const int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    if (dpi != 96) {
      // The rectangle a system would suggest: the client area at the new scale in the frame the
      // window has, somewhere else on the screen.
      const json &antes = (*janela)["window"], &cliente = (*janela)["client"];
      const int esquerda = cliente[0].get<int>() - antes[0].get<int>();
      const int topo = cliente[1].get<int>() - antes[1].get<int>();
      const int direita = antes[2].get<int>() - cliente[2].get<int>();
      const int baixo = antes[3].get<int>() - cliente[3].get<int>();
      const std::array<int, 4> sugerido{40, 20,
                                        40 + esquerda + Escala(LarguraJanela, dpi) + direita,
                                        20 + topo + Escala(AlturaJanela, dpi) + baixo};
      std::vector<std::string> comando{ProgramaWindows("inspetor-janela.exe"), "dpi", Titulo,
                                       std::to_string(dpi)};
      for (const int v : sugerido) comando.push_back(std::to_string(v));
      ASSERT_EQ(RodaWine(comando).codigo, 0);
      janela = Inspeciona({"window", Titulo});
      ASSERT_TRUE(janela);
      EXPECT_EQ((*janela)["window"], json(sugerido));
      EXPECT_EQ((*janela)["client"][0], sugerido[0] + esquerda);
      EXPECT_EQ((*janela)["client"][1], sugerido[1] + topo);
    }
    ComparaComALayout(*janela, dpi);
  }
}

TEST_F(JanelaNoWine, IdentificaPelaCom5EAtualiza) {
  EmuladorExterno impressora = EmuladorExterno::Pty(pasta_ / "porta");
  LigaCom5();
  Mapa({{"\\Device\\thcdcacm5", "COM5"}});
  Abre();
  const auto identificada =
      EsperaJanela([](const json& j) { return j["visible"] == true && Habilitado(j, btEnviar); });
  ASSERT_TRUE(identificada) << Ultima();
  EXPECT_EQ(Texto(*identificada, cbPorta), "COM5");
  EXPECT_EQ(ControleDe(*identificada, cbPorta)["items"], 1);
  EXPECT_EQ(Texto(*identificada, lbModelo), "ZQ417 L");
  EXPECT_EQ(Texto(*identificada, lbVersion), "03.10.00 (01/02/2016)");
  EXPECT_TRUE(Visivel(*identificada, lbMSG));
  // The test build carries neither keys nor images: the stand-in is taken from its folder, and
  // the window says it is not verified.
  EXPECT_EQ(Texto(*identificada, lbMSG), "Nova versão: 03.20.00 (04/10/2017)\n(não verificada)");

  ASSERT_TRUE(Clica(*identificada, btEnviar));
  const auto confirmacao = EsperaCaixa();
  ASSERT_TRUE(confirmacao) << Ultima();
  EXPECT_EQ((*confirmacao)["title"], "Confirmação");
  EXPECT_EQ((*confirmacao)["icon"], "question");
  EXPECT_EQ((*confirmacao)["text"], "Confirma atualização?");
  EXPECT_EQ((*confirmacao)["buttons"], json({"Sim", "Não"}));
  EXPECT_EQ((*confirmacao)["default"], "Sim");
  ASSERT_TRUE(Tecla("Return"));  // "Sim", the default button

  // The printer is in update mode: the window has lost its system menu and its close box, and the
  // session may not end (wineboot ends with 1 when a window refuses).
  ASSERT_TRUE(EsperaJanela([](const json& j) { return j["sysmenu"] == false; })) << Ultima();
  EXPECT_EQ(RodaWine({"wineboot", "--end-session"}).codigo, 1) << "the end of the session refused";
  // The printer is ready: the bar is shown and counts the 225 blocks of the image. The window
  // sets its range and shows it one after the other, and a look from outside may fall between.
  const auto enviando = EsperaJanela(
      [](const json& j) {
        return ControleDe(j, ProgressBar)["maximum"] == 225 && Visivel(j, ProgressBar);
      },
      90s);
  ASSERT_TRUE(enviando) << Ultima();
  EXPECT_FALSE(Habilitado(*enviando, btEnviar));

  const auto sucesso = EsperaCaixa(90s);
  ASSERT_TRUE(sucesso) << Ultima();
  EXPECT_EQ((*sucesso)["title"], "Aviso");
  EXPECT_EQ((*sucesso)["icon"], "information");
  EXPECT_EQ((*sucesso)["text"],
            "Arquivo transferido com sucesso!\r\n\nA impressora se reiniciará automaticamente!");
  EXPECT_EQ((*sucesso)["buttons"], json({"OK"}));
  ASSERT_TRUE(Tecla("Return"));
  EXPECT_EQ(janela_->Espera(30s), 0) << "the program ends after the message";
  EXPECT_TRUE(ImagemCerta(impressora.Recebida()));
}

TEST_F(JanelaNoWine, ConectaPelaRede) {
  EmuladorExterno impressora = EmuladorExterno::Tcp(pasta_ / "tcp.log.json");
  const auto identificada = ConectaPelaRede(impressora.Porta());
  ASSERT_TRUE(identificada) << Ultima();
  EXPECT_FALSE(Habilitado(*identificada, btConectar));
  EXPECT_EQ(Texto(*identificada, lbModelo), "ZQ417 L");
  // A box stays up until it is answered, and nobody answered one: none was shown.
  EXPECT_FALSE((*identificada)["box"]);
}

// The end of the session before the update entry packet calls the run off, as closing the window
// does: the session may end, and the printer hears nothing of an update. Every answer of this
// printer comes 1.8 s late (a network read waits 2 s), which holds the run that long between its
// version re-check and the entry packet.
TEST_F(JanelaNoWine, FimDaSessaoAntesDaEntradaCancela) {
  EmuladorExterno impressora =
      EmuladorExterno::Tcp(pasta_ / "tcp.log.json", {"--reply-delay", "1800"});
  const auto identificada = ConectaPelaRede(impressora.Porta());
  ASSERT_TRUE(identificada) << Ultima();
  ASSERT_TRUE(Clica(*identificada, btEnviar));
  ASSERT_TRUE(EsperaCaixa()) << Ultima();
  // "Sim", pressed as its click would: the run begins with the version re-check.
  ASSERT_EQ(RodaWine({ProgramaWindows("inspetor-janela.exe"), "click", Titulo, "Sim"}).codigo, 0);

  EXPECT_EQ(RodaWine({"wineboot", "--end-session"}).codigo, 0) << "the session may end";
  EXPECT_NE(janela_->Espera(30s), -9) << "the program ends with the session";
  // The run had begun, its re-check on the wire, and stopped before the entry packet.
  const std::vector<std::string> quadros = impressora.Quadros();
  EXPECT_EQ(std::count(quadros.begin(), quadros.end(), "version_query"), 2);
  EXPECT_EQ(std::count(quadros.begin(), quadros.end(), "entry"), 0);
}

}  // namespace
}  // namespace zq417
