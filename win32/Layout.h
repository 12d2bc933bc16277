// The window's layout as data: every control with its kind, position and size (pixels at 96 dots
// per inch, in the client area), font, colour, text and state at start. The Win32 counterpart of
// the Qt window's layout file.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

#include "controller/VisaoJanela.h"

namespace zq417::win32 {

enum class Tipo {
  Rotulo,     // a static text that sizes itself to its text from its left edge
  Texto,      // a static text of fixed size, several lines
  Moldura,    // an etched frame
  Lista,      // a drop-down list, choose only
  Edicao,     // an edit box
  Botao,      // a push button
  Progresso,  // a progress bar
  Imagem,     // a picture
};

// The pictures compiled into the program (RCDATA resources, from the Qt window's PNG files).
inline constexpr wchar_t FiguraLogo[] = L"LOGO";
inline constexpr wchar_t FiguraCinza[] = L"LED_CINZA";
inline constexpr wchar_t FiguraAmarela[] = L"LED_AMARELO";
inline constexpr wchar_t FiguraVermelha[] = L"LED_VERMELHO";
inline constexpr wchar_t FiguraVerde[] = L"LED_VERDE";

// The blue of the version label and of the verdict: red 32, green 112, blue 255.
inline constexpr COLORREF Azul = RGB(32, 112, 255);

struct ControleLayout {
  std::string_view nome;
  std::optional<Controle> controle;  // when the controller drives it
  Tipo tipo = Tipo::Rotulo;
  int x = 0, y = 0, largura = 0, altura = 0;
  int fontePx = 0;           // character height in pixels; 0: none
  std::wstring_view face{};  // font face
  std::string_view texto{};  // UTF-8; the controller sets the texts it owns
  bool visivel = true;
  bool habilitado = true;
  bool azul = false;
  const wchar_t* figura = nullptr;
  bool proporcional = false;  // a picture scaled into its box; otherwise stretched
  bool foco = false;          // takes the focus with Tab
};

constexpr int IdPrimeiroControle = 100;  // control i has id IdPrimeiroControle + i

inline constexpr std::wstring_view Arial = L"Arial";

// In creation order, which is the focus order: cbPorta, btEnviar, edAddress, edPorta, btConectar.
inline constexpr ControleLayout Layout[] = {
    {"Image1",
     std::nullopt,
     Tipo::Imagem,
     7,
     8,
     145,
     57,
     0,
     {},
     {},
     true,
     true,
     false,
     FiguraLogo,
     true},
    {"lbMain", Controle::lbMain, Tipo::Rotulo, 261, 10, 69, 27, 19, L"Arial Black", "V.00.00", true,
     true, true},
    {"Bevel3", std::nullopt, Tipo::Moldura, 16, 68, 321, 145},
    {"Label1", std::nullopt, Tipo::Rotulo, 82, 74, 182, 19, 16, Arial, " Porta de Comunicação "},
    {"lbUSB", Controle::lbUSB, Tipo::Rotulo, 33, 99, 35, 19, 16, Arial, "USB"},
    {"cbPorta",
     Controle::cbPorta,
     Tipo::Lista,
     31,
     118,
     121,
     27,
     16,
     Arial,
     {},
     true,
     true,
     false,
     nullptr,
     false,
     true},
    {"btEnviar", Controle::btEnviar, Tipo::Botao, 196, 417, 145, 43, 19, Arial, "Atualizar", true,
     false, false, nullptr, false, true},
    {"lbEthernet", Controle::lbEthernet, Tipo::Rotulo, 33, 155, 65, 19, 16, Arial, "Ethernet"},
    {"edAddress", Controle::edAddress, Tipo::Edicao, 32, 174, 137, 27, 16, Arial, "192.168.0.200",
     true, true, false, nullptr, false, true},
    {"Label7", std::nullopt, Tipo::Rotulo, 171, 174, 7, 24, 21, Arial, ":"},
    {"edPorta", Controle::edPorta, Tipo::Edicao, 180, 174, 73, 27, 16, Arial, "50000", true, true,
     false, nullptr, false, true},
    {"btConectar", Controle::btConectar, Tipo::Botao, 260, 179, 63, 21, 12, Arial, "Conectar", true,
     true, false, nullptr, false, true},
    {"Led", Controle::Led, Tipo::Imagem, 6, 221, 22, 20, 0, {}, {}, true, true, false, FiguraCinza},
    {"Label4", std::nullopt, Tipo::Rotulo, 31, 221, 144, 19, 16, Arial, "Modelo Detectado:"},
    {"lbModelo", Controle::lbModelo, Tipo::Rotulo, 183, 221, 51, 19, 16, Arial, {}},
    {"LedAmarelo",
     std::nullopt,
     Tipo::Imagem,
     264,
     227,
     22,
     20,
     0,
     {},
     {},
     false,
     true,
     false,
     FiguraAmarela},
    {"LedVermelho",
     std::nullopt,
     Tipo::Imagem,
     288,
     227,
     22,
     20,
     0,
     {},
     {},
     false,
     true,
     false,
     FiguraVermelha},
    {"LedVerde",
     std::nullopt,
     Tipo::Imagem,
     312,
     227,
     22,
     20,
     0,
     {},
     {},
     false,
     true,
     false,
     FiguraVerde},
    {"Label2", std::nullopt, Tipo::Rotulo, 31, 241, 140, 19, 16, Arial, "Versão Detectada:"},
    {"lbVersion", Controle::lbVersion, Tipo::Rotulo, 183, 241, 62, 19, 16, Arial, {}},
    {"lbMSG", Controle::lbMSG, Tipo::Rotulo, 31, 265, 197, 19, 16, Arial, {}, false, true, true},
    {"StaticText1", Controle::StaticText1, Tipo::Texto, 16, 304, 321, 105, 12, Arial, {}},
    {"ProgressBar", Controle::ProgressBar, Tipo::Progresso, 16, 417, 145, 25, 0, {}, {}, false},
    {"lbAguarde", Controle::lbAguarde, Tipo::Rotulo, 9, 420, 77, 19, 16, Arial, "Aguarde...",
     false},
    {"lbRelease", std::nullopt, Tipo::Rotulo, 7, 449, 137, 18, 15, Arial, "VERSÃO TESTES 1", false,
     true, true},
};

inline constexpr int LarguraCliente = 351;
inline constexpr int AlturaCliente = 470;

}  // namespace zq417::win32
