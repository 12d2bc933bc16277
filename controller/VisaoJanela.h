// What the window controller asks of a window: the small interface every toolkit's window
// implements. A view builds its controls, forwards their events to the controller, and carries out
// these requests; it decides nothing.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zq417 {

// Every control of the window, by its name in the layout, in the layout's order
// (controller/LayoutJanela.h). The controller drives some of them; the others only show what the
// layout gives them.
enum class Controle {
  Image1,
  lbMain,
  Bevel3,
  Label1,
  lbUSB,
  cbPorta,
  lbEthernet,
  edAddress,
  Label7,
  edPorta,
  btConectar,
  Led,
  Label4,
  lbModelo,
  LedAmarelo,
  LedVermelho,
  LedVerde,
  Label2,
  lbVersion,
  lbMSG,
  StaticText1,
  ProgressBar,
  lbAguarde,
  btEnviar,
  lbRelease,
};

enum class IconeCaixa { Erro, Pergunta, Informacao };
enum class BotoesCaixa { Ok, SimNao };
enum class RespostaCaixa { Ok, Sim, Nao };

// A modal message box: caption, text (UTF-8; \r\n and \n end lines), icon and buttons.
struct Caixa {
  std::string titulo;
  std::string texto;
  IconeCaixa icone = IconeCaixa::Erro;
  BotoesCaixa botoes = BotoesCaixa::Ok;
  bool operator==(const Caixa&) const = default;
};

class VisaoJanela {
 public:
  virtual ~VisaoJanela() = default;

  // Texts are UTF-8. A label sizes itself to its new text from its left edge.
  virtual void DefineTexto(Controle controle, std::string_view texto) = 0;
  virtual void DefineVisivel(Controle controle, bool visivel) = 0;
  virtual void DefineHabilitado(Controle controle, bool habilitado) = 0;
  // Replaces the port selector's list with `portas`, in this order, and selects entry
  // `selecionada` (-1: none). The selection raises no change event.
  virtual void ListaPortas(const std::vector<std::string>& portas, int selecionada) = 0;
  virtual void DefineMaximoProgresso(int maximo) = 0;
  virtual void DefinePosicaoProgresso(int posicao) = 0;
  // The lamp shows the green picture from now on.
  virtual void AcendeLampadaVerde() = 0;

  // Shows a modal box owned by the window and returns the button the user pressed.
  virtual RespostaCaixa MostraCaixa(const Caixa& caixa) = 0;
  // The title bar loses its system menu and its close box.
  virtual void RemoveBotaoFechar() = 0;
  // While the printer waits for its image the session may not end: the system is given the reason
  // to show the user, and then told it no longer holds.
  virtual void BloqueiaFimDaSessao(std::string_view motivo) = 0;
  virtual void LiberaFimDaSessao() = 0;
  // Ends the application: the event loop stops and the window is destroyed.
  virtual void EncerraAplicacao() = 0;

  // Runs `funcao` on the window's thread from its event loop: as soon as it can when `atraso` is
  // zero, otherwise once `atraso` has passed. Without a delay it may be called from any thread;
  // with one, from the window's thread only. Nothing runs once the window is gone.
  virtual void NoFioDaJanela(std::function<void()> funcao,
                             std::chrono::milliseconds atraso = std::chrono::milliseconds{0}) = 0;
};

}  // namespace zq417
