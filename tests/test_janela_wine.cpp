// The Windows window under Wine on the test run's X display: it appears with its caption and size,
// identifies the printer on COM5 and updates it through "Atualizar" and "Sim", and, with no COM
// port, connects to an address and port typed into its network boxes. The window is found by its
// title, its controls and boxes through its own report (ZQ417_RELATORIO=1), which says where each
// control is on the screen and which buttons a box offers: no pixel is guessed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

#include "tests/apoio/EmuladorExterno.h"
#include "tests/apoio/Wine.h"

namespace zq417 {
namespace {

using namespace std::chrono_literals;
using teste::EmuladorExterno;
using teste::Processo;
using teste::ProgramaWindows;
using teste::SemCr;
using teste::Wine;

// Runs an X tool on the test's display; true when it ended well.
bool X(const std::vector<std::string>& argumentos) {
  Processo p(argumentos);
  return p.Espera(20s) == 0;
}

// The window program with its report, in Brazilian Portuguese.
class JanelaNoWine : public teste::NoWine {
 protected:
  void SetUp() override {
    NoWine::SetUp();
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the window tests need an X display";
    ::setenv("LANG", "pt_BR.UTF-8", 1);
    ::setenv("ZQ417_RELATORIO", "1", 1);
    ::setenv("ZQ417_FIRMWARE_DIR", (pasta_ / "firmware").c_str(), 1);
    teste::GravaImagensSubstitutas(pasta_ / "firmware");
  }
  void TearDown() override {
    janela_.reset();
    ::unsetenv("ZQ417_RELATORIO");
    ::unsetenv("ZQ417_FIRMWARE_DIR");
    NoWine::TearDown();
  }

  void Abre() {
    janela_ = std::make_unique<Processo>(
        std::vector<std::string>{Wine, ProgramaWindows("zq417-updater.exe")});
  }

  // The report's lines up to the first that begins with `inicio`; that line, or nothing when the
  // window said nothing of it in time (a hang guard). Controls are noted on the way.
  std::optional<std::string> Espera(const std::string& inicio,
                                    std::chrono::milliseconds limite = 60s) {
    for (;;) {
      const auto linha = janela_->Linha(limite);
      if (!linha) return std::nullopt;
      const std::string l = SemCr(*linha);
      relatorio_.push_back(l);
      std::istringstream campos(l);
      std::string tipo, nome;
      int x, y, w, h;
      if (campos >> tipo && tipo == "controle" && campos >> nome >> x >> y >> w >> h)
        centros_[nome] = {x + w / 2, y + h / 2};
      if (l.rfind(inicio, 0) == 0) return l;
    }
  }
  bool Clica(const std::string& controle) {
    const auto [x, y] = centros_.at(controle);
    return X({"/usr/bin/xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  }
  bool Tecla(const std::string& tecla) { return X({"/usr/bin/xdotool", "key", tecla}); }
  // Replaces the text of an edit box with `texto`, typed.
  bool Digita(const std::string& controle, const std::string& texto) {
    if (!Clica(controle) || !Tecla("End")) return false;
    for (int i = 0; i < 20; ++i)
      if (!Tecla("BackSpace")) return false;
    return X({"/usr/bin/xdotool", "type", "--delay", "30", texto});
  }
  std::string Relatorio() const {
    std::string tudo;
    for (const auto& l : relatorio_) tudo += l + "\n";
    return tudo;
  }

  std::unique_ptr<Processo> janela_;
  std::vector<std::string> relatorio_;
  std::map<std::string, std::pair<int, int>> centros_;
};

TEST_F(JanelaNoWine, ApareceComTituloETamanho) {
  Mapa({});
  Abre();
  const auto janela = Espera("janela ");
  ASSERT_TRUE(janela) << Relatorio() << janela_->Erros();
  std::istringstream campos(*janela);
  std::string tipo;
  int x, y, largura, altura;
  campos >> tipo >> x >> y >> largura >> altura;
  EXPECT_EQ(largura, 351);
  EXPECT_EQ(altura, 470);
  ASSERT_TRUE(Espera("pronta"));
  // Found by its title as the system shows it.
  Processo busca(
      {"/usr/bin/xdotool", "search", "--name", "^ATUALIZADOR IMPRESSORAS ZQ417 [0-9.]+$"});
  EXPECT_EQ(busca.Espera(20s), 0);
  EXPECT_FALSE(busca.Saida().empty());
  // No COM port: the network way is open.
  const std::string r = Relatorio();
  EXPECT_NE(r.find("habilitado cbPorta 0"), std::string::npos) << r;
  EXPECT_EQ(r.find("habilitado edAddress 0"), std::string::npos) << r;
  EXPECT_NE(r.find("texto lbMain V.01.00"), std::string::npos) << r;
}

TEST_F(JanelaNoWine, IdentificaPelaCom5EAtualiza) {
  EmuladorExterno impressora = EmuladorExterno::Pty(pasta_ / "porta");
  LigaCom5();
  Mapa({{"\\Device\\thcdcacm5", "COM5"}});
  Abre();
  ASSERT_TRUE(Espera("pronta")) << Relatorio();
  ASSERT_TRUE(Espera("texto lbModelo ZQ417 L")) << Relatorio();
  ASSERT_TRUE(Espera("texto lbVersion 03.10.00 (01/02/2016)")) << Relatorio();
  ASSERT_TRUE(Espera("texto lbMSG Nova versão: 03.20.00 (04/10/2017)")) << Relatorio();
  ASSERT_TRUE(Espera("habilitado btEnviar 1")) << Relatorio();

  ASSERT_TRUE(Clica("btEnviar"));
  ASSERT_TRUE(Espera("caixa Confirmação pergunta Confirma atualização?")) << Relatorio();
  const auto botoes = Espera("botoes ");
  ASSERT_TRUE(botoes) << Relatorio();
  EXPECT_EQ(botoes->substr(0, botoes->find(' ', 7)), "botoes Sim|Não");
  ASSERT_TRUE(Tecla("Return"));  // "Sim", the default button

  ASSERT_TRUE(Espera("sem fechar")) << Relatorio();
  ASSERT_TRUE(Espera("progresso maximo 225", 90s)) << Relatorio();
  ASSERT_TRUE(Espera("caixa Aviso informacao Arquivo transferido com sucesso!", 90s))
      << Relatorio();
  ASSERT_TRUE(Espera("botoes OK")) << Relatorio();
  ASSERT_TRUE(Tecla("Return"));
  ASSERT_TRUE(Espera("encerra")) << Relatorio();
  EXPECT_EQ(janela_->Espera(30s), 0) << "the program ends after the message";
  EXPECT_TRUE(ImagemCerta(impressora.Recebida()));
}

TEST_F(JanelaNoWine, ConectaPelaRede) {
  EmuladorExterno impressora = EmuladorExterno::Tcp(pasta_ / "tcp.log.json");
  Mapa({});
  Abre();
  ASSERT_TRUE(Espera("pronta")) << Relatorio();
  ASSERT_TRUE(Digita("edAddress", "127.0.0.1"));
  ASSERT_TRUE(Digita("edPorta", std::to_string(impressora.Porta())));
  ASSERT_TRUE(Clica("btConectar"));
  ASSERT_TRUE(Espera("habilitado btConectar 0")) << Relatorio();
  ASSERT_TRUE(Espera("texto lbModelo ZQ417 L")) << Relatorio();
  ASSERT_TRUE(Espera("habilitado btEnviar 1")) << Relatorio();
  EXPECT_EQ(Relatorio().find("caixa "), std::string::npos) << Relatorio();
}

}  // namespace
}  // namespace zq417
