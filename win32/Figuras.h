// The window's pictures: PNG files compiled into the program, decoded by the system's imaging
// component, and an image control that draws one with white (the colour of its bottom-left pixel)
// transparent, stretched to its box or scaled into it with its proportions kept.
#pragma once

#include <windows.h>

#include "Gdi.h"
#include "controller/LayoutJanela.h"

namespace zq417::win32 {

struct FiguraCarregada {
  Bitmap bitmap;  // 32 bits per pixel, top-down
  SIZE tamanho{};
  COLORREF transparente = RGB(255, 255, 255);
};

// The PNG of resource `nome` (RCDATA). An empty figure when it cannot be decoded.
FiguraCarregada CarregaPng(HINSTANCE instancia, const wchar_t* nome);

// Registers the image control's window class ("ZQ417Imagem"); once per process.
void RegistraClasseImagem(HINSTANCE instancia);
inline constexpr wchar_t ClasseImagem[] = L"ZQ417Imagem";
// What an image control shows; the figure belongs to the window and outlives the control.
void DefineFigura(HWND controle, const FiguraCarregada* figura, AjusteFigura ajuste);

}  // namespace zq417::win32
