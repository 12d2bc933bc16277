// The window's pictures: PNG files compiled into the program, decoded by the system's imaging
// component, and an image control that draws one with white (the colour of its bottom-left pixel)
// transparent, stretched to its box or scaled into it with its proportions kept.
#pragma once

#include <windows.h>

#include "Gdi.h"

namespace zq417::win32 {

struct Figura {
  Bitmap bitmap;  // 32 bits per pixel, top-down
  SIZE tamanho{};
  COLORREF transparente = RGB(255, 255, 255);
};

// The PNG of resource `nome` (RCDATA). An empty figure when it cannot be decoded.
Figura CarregaPng(HINSTANCE instancia, const wchar_t* nome);

enum class Ajuste { Esticada, Proporcional };

// Registers the image control's window class ("ZQ417Imagem"); once per process.
void RegistraClasseImagem(HINSTANCE instancia);
inline constexpr wchar_t ClasseImagem[] = L"ZQ417Imagem";
// What an image control shows; the figure belongs to the window and outlives the control.
void DefineFigura(HWND controle, const Figura* figura, Ajuste ajuste);
const Figura* FiguraDe(HWND controle);

}  // namespace zq417::win32
