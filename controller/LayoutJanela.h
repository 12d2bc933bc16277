// The window's layout as data, written once: its size and font, its colours, and every control with
// its kind, position and size, font, text, picture and state at start. Every view (Qt, Win32)
// builds its window from these rows, and the tests compare what each built with them.
//
// Positions and sizes are pixels at 96 dots per inch, relative to the client area; a view on a
// screen set larger scales them alike. Font sizes are character heights in pixels. A label
// (TipoControle::Rotulo) sizes itself to its text from its left edge and never wraps: its size here
// is that of its text as designed.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "TextosJanela.h"
#include "VisaoJanela.h"

namespace zq417 {

enum class TipoControle {
  Rotulo,     // one line of text that sizes itself to its text
  Texto,      // a box of text of fixed size, several lines, no border
  Moldura,    // a sunken frame around a group of controls
  Lista,      // a drop-down list to choose from, no typing
  Edicao,     // an edit box
  Botao,      // a push button
  Progresso,  // a progress bar, drawn as a smooth bar
  Imagem,     // a picture, its white (the colour of its bottom-left pixel) drawn transparent
};

struct Retangulo {
  int x = 0, y = 0, largura = 0, altura = 0;
  bool operator==(const Retangulo&) const = default;
};

// A font by face and character height; the views resolve the face their own way.
struct FonteLayout {
  std::string_view face{};
  int pixels = 0;
  bool negrito = true;
};

struct Cor {
  unsigned char vermelho = 0, verde = 0, azul = 0;
};

// The pictures the layout shows; each view keeps them as its platform does.
enum class Figura { Nenhuma, Logo, LampadaCinza, LampadaAmarela, LampadaVermelha, LampadaVerde };
inline constexpr std::size_t NumeroFiguras = static_cast<std::size_t>(Figura::LampadaVerde) + 1;

enum class AjusteFigura {
  Esticada,      // stretched to the control's box
  Proporcional,  // scaled down into the box, proportions kept, at its top left corner
};

// The window: a client area of this size that the user cannot resize, on the system's button face.
// Its own font shows in no control.
inline constexpr int LarguraJanela = 351;
inline constexpr int AlturaJanela = 470;
inline constexpr FonteLayout FonteJanela{.face = "MS Sans Serif", .pixels = 11, .negrito = false};

// The blue of the version label and of the verdict: red 32, green 112, blue 255. Other texts are
// in the system's window-text colour.
inline constexpr Cor AzulDestaque{.vermelho = 32, .verde = 112, .azul = 255};

inline constexpr FonteLayout Arial12{.face = "Arial", .pixels = 12};
inline constexpr FonteLayout Arial15{.face = "Arial", .pixels = 15};
inline constexpr FonteLayout Arial16{.face = "Arial", .pixels = 16};
inline constexpr FonteLayout Arial19{.face = "Arial", .pixels = 19};
inline constexpr FonteLayout Arial21{.face = "Arial", .pixels = 21};
inline constexpr FonteLayout ArialBlack19{.face = "Arial Black", .pixels = 19};

struct ControleLayout {
  Controle controle;
  std::string_view nome;  // the control's name, as the views and the tests call it
  TipoControle tipo = TipoControle::Rotulo;
  Retangulo area{};
  std::optional<FonteLayout> fonte{};  // none: the control shows no text
  std::optional<Cor> cor{};            // of the text; none: the system's window-text colour
  bool fundoProprio = false;           // fills its box with the button face itself
  std::string_view texto{};            // UTF-8, as shown at start
  Figura figura = Figura::Nenhuma;
  AjusteFigura ajuste = AjusteFigura::Esticada;
  bool visivel = true;
  bool habilitado = true;
  int ordemFoco = 0;   // place in the order Tab moves the focus in, from 1; 0: takes no focus
  int alturaItem = 0;  // a list's items
  int maximo = 0;      // a progress bar's range, from 0
  int passo = 0;       // and its step
};

// The controls, in the order of Controle: top to bottom, and in each row from left to right.
// The texts the controller writes at start are here as it writes them, so that the rows say what
// the user sees.
inline constexpr ControleLayout ControlesJanela[] = {
    {.controle = Controle::Image1,
     .nome = "Image1",
     .tipo = TipoControle::Imagem,
     .area = {7, 8, 145, 57},
     .figura = Figura::Logo,
     .ajuste = AjusteFigura::Proporcional},
    {.controle = Controle::lbMain,
     .nome = "lbMain",
     .area = {261, 10, 69, 27},
     .fonte = ArialBlack19,
     .cor = AzulDestaque,
     .texto = TextoVersaoPrograma},
    {.controle = Controle::Bevel3,
     .nome = "Bevel3",
     .tipo = TipoControle::Moldura,
     .area = {16, 68, 321, 145}},
    {.controle = Controle::Label1,
     .nome = "Label1",
     .area = {82, 74, 182, 19},
     .fonte = Arial16,
     .texto = " Porta de Comunicação "},
    {.controle = Controle::lbUSB,
     .nome = "lbUSB",
     .area = {33, 99, 35, 19},
     .fonte = Arial16,
     .texto = "USB"},
    {.controle = Controle::cbPorta,
     .nome = "cbPorta",
     .tipo = TipoControle::Lista,
     .area = {31, 118, 121, 27},
     .fonte = Arial16,
     .ordemFoco = 1,
     .alturaItem = 19},
    {.controle = Controle::lbEthernet,
     .nome = "lbEthernet",
     .area = {33, 155, 65, 19},
     .fonte = Arial16,
     .texto = "Ethernet"},
    {.controle = Controle::edAddress,
     .nome = "edAddress",
     .tipo = TipoControle::Edicao,
     .area = {32, 174, 137, 27},
     .fonte = Arial16,
     .texto = "192.168.0.200",
     .ordemFoco = 3},
    {.controle = Controle::Label7,
     .nome = "Label7",
     .area = {171, 174, 7, 24},
     .fonte = Arial21,
     .texto = ":"},
    {.controle = Controle::edPorta,
     .nome = "edPorta",
     .tipo = TipoControle::Edicao,
     .area = {180, 174, 73, 27},
     .fonte = Arial16,
     .texto = "50000",
     .ordemFoco = 4},
    {.controle = Controle::btConectar,
     .nome = "btConectar",
     .tipo = TipoControle::Botao,
     .area = {260, 179, 63, 21},
     .fonte = Arial12,
     .texto = "Conectar",
     .ordemFoco = 5},
    {.controle = Controle::Led,
     .nome = "Led",
     .tipo = TipoControle::Imagem,
     .area = {6, 221, 22, 20},
     .figura = Figura::LampadaCinza},
    {.controle = Controle::Label4,
     .nome = "Label4",
     .area = {31, 221, 144, 19},
     .fonte = Arial16,
     .texto = "Modelo Detectado:"},
    {.controle = Controle::lbModelo,
     .nome = "lbModelo",
     .area = {183, 221, 51, 19},
     .fonte = Arial16},
    // Three lamps nothing shows; the green one holds the picture the lamp takes on.
    {.controle = Controle::LedAmarelo,
     .nome = "LedAmarelo",
     .tipo = TipoControle::Imagem,
     .area = {264, 227, 22, 20},
     .figura = Figura::LampadaAmarela,
     .visivel = false},
    {.controle = Controle::LedVermelho,
     .nome = "LedVermelho",
     .tipo = TipoControle::Imagem,
     .area = {288, 227, 22, 20},
     .figura = Figura::LampadaVermelha,
     .visivel = false},
    {.controle = Controle::LedVerde,
     .nome = "LedVerde",
     .tipo = TipoControle::Imagem,
     .area = {312, 227, 22, 20},
     .figura = Figura::LampadaVerde,
     .visivel = false},
    {.controle = Controle::Label2,
     .nome = "Label2",
     .area = {31, 241, 140, 19},
     .fonte = Arial16,
     .texto = "Versão Detectada:"},
    {.controle = Controle::lbVersion,
     .nome = "lbVersion",
     .area = {183, 241, 62, 19},
     .fonte = Arial16},
    {.controle = Controle::lbMSG,
     .nome = "lbMSG",
     .area = {31, 265, 197, 19},
     .fonte = Arial16,
     .cor = AzulDestaque,
     .fundoProprio = true,
     .visivel = false},
    {.controle = Controle::StaticText1,
     .nome = "StaticText1",
     .tipo = TipoControle::Texto,
     .area = {16, 304, 321, 105},
     .fonte = Arial12,
     .texto = TextoAviso},
    {.controle = Controle::ProgressBar,
     .nome = "ProgressBar",
     .tipo = TipoControle::Progresso,
     .area = {16, 417, 145, 25},
     .visivel = false,
     .maximo = 100,
     .passo = 2},
    {.controle = Controle::lbAguarde,
     .nome = "lbAguarde",
     .area = {9, 420, 77, 19},
     .fonte = Arial16,
     .texto = "Aguarde...",
     .visivel = false},
    {.controle = Controle::btEnviar,
     .nome = "btEnviar",
     .tipo = TipoControle::Botao,
     .area = {196, 417, 145, 43},
     .fonte = Arial19,
     .texto = "Atualizar",
     .habilitado = false,
     .ordemFoco = 2},
    {.controle = Controle::lbRelease,
     .nome = "lbRelease",
     .area = {7, 449, 137, 18},
     .fonte = Arial15,
     .cor = AzulDestaque,
     .texto = "VERSÃO TESTES 1",
     .visivel = false},
};

inline constexpr std::size_t NumeroControles = std::size(ControlesJanela);

// The row of a control.
constexpr const ControleLayout& LayoutDe(Controle controle) {
  return ControlesJanela[static_cast<std::size_t>(controle)];
}

namespace detalhe {
constexpr std::size_t NumeroFocaveis() {
  std::size_t n = 0;
  for (const ControleLayout& c : ControlesJanela) n += c.ordemFoco > 0 ? 1 : 0;
  return n;
}
constexpr bool NaOrdemDeControle() {
  for (std::size_t i = 0; i < NumeroControles; ++i)
    if (static_cast<std::size_t>(ControlesJanela[i].controle) != i) return false;
  return true;
}
constexpr bool FocoDeUmEmUm() {
  for (std::size_t ordem = 1; ordem <= NumeroFocaveis(); ++ordem) {
    int vezes = 0;
    for (const ControleLayout& c : ControlesJanela)
      vezes += static_cast<std::size_t>(c.ordemFoco) == ordem ? 1 : 0;
    if (vezes != 1) return false;
  }
  return true;
}
}  // namespace detalhe
static_assert(detalhe::NaOrdemDeControle(), "one row per control, in the order of Controle");
static_assert(detalhe::FocoDeUmEmUm(), "the focus order counts 1, 2, 3... with no gap or twin");

// The controls that take the focus, in the order Tab moves it.
inline constexpr auto OrdemFoco = [] {
  std::array<Controle, detalhe::NumeroFocaveis()> ordem{};
  for (const ControleLayout& c : ControlesJanela)
    if (c.ordemFoco > 0) ordem[static_cast<std::size_t>(c.ordemFoco - 1)] = c.controle;
  return ordem;
}();

}  // namespace zq417
