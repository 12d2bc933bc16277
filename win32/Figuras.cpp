/*
 * Decodes PNG resources into GDI bitmaps and paints them through a window class of its own.
 * RegistraClasseImagem must run before a control of that class is created, and COM must be started
 * before CarregaPng is called, or the figure comes back empty. Each control has an EstadoImagem,
 * made at WM_NCCREATE, kept in GWLP_USERDATA and deleted at WM_NCDESTROY. DefineFigura changes
 * that state and asks for a repaint; Pinta reads it when the next WM_PAINT arrives.
 */
#include "Figuras.h"

#include <wincodec.h>

#include <algorithm>
#include <vector>

namespace zq417::win32 {

namespace {

// Releases its COM pointer at the end of the scope, so an early return in CarregaPng frees what
// was created by then.
template <typename T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p) p->Release();
  }
  T** operator&() { return &p; }
  T* operator->() const { return p; }
};

struct EstadoImagem {
  const FiguraCarregada* figura = nullptr;
  AjusteFigura ajuste = AjusteFigura::Esticada;
  // A picture scaled down is smoothed once, at the size it is drawn, and kept.
  Bitmap reduzida;
  SIZE tamanhoReduzida{};
};

// The figure at `largura` x `altura`, smoothed: a picture drawn much smaller than it is made
// would lose its thin lines to a plain stretch.
HBITMAP Reduzida(EstadoImagem& estado, HDC dc, int largura, int altura) {
  if (estado.reduzida && estado.tamanhoReduzida.cx == largura &&
      estado.tamanhoReduzida.cy == altura)
    return estado.reduzida.get();
  // Made compatible with the window's dc: a fresh memory DC holds a monochrome bitmap, and one
  // made from it would lose the colours.
  estado.reduzida = Bitmap(::CreateCompatibleBitmap(dc, largura, altura));
  estado.tamanhoReduzida = {largura, altura};
  HDC origem = ::CreateCompatibleDC(dc);
  HDC destino = ::CreateCompatibleDC(dc);
  const HGDIOBJ antesOrigem = ::SelectObject(origem, estado.figura->bitmap.get());
  const HGDIOBJ antesDestino = ::SelectObject(destino, estado.reduzida.get());
  ::SetStretchBltMode(destino, HALFTONE);
  ::SetBrushOrgEx(destino, 0, 0, nullptr);
  ::StretchBlt(destino, 0, 0, largura, altura, origem, 0, 0, estado.figura->tamanho.cx,
               estado.figura->tamanho.cy, SRCCOPY);
  ::SelectObject(origem, antesOrigem);
  ::SelectObject(destino, antesDestino);
  ::DeleteDC(origem);
  ::DeleteDC(destino);
  return estado.reduzida.get();
}

void Pinta(HWND controle) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(controle, &ps);
  auto* estado = reinterpret_cast<EstadoImagem*>(::GetWindowLongPtrW(controle, GWLP_USERDATA));
  // The window's own background first: a new picture never shows over the old one.
  ::FillRect(dc, &ps.rcPaint, ::GetSysColorBrush(COLOR_BTNFACE));
  if (estado && estado->figura && estado->figura->bitmap) {
    const FiguraCarregada& f = *estado->figura;
    RECT caixa;
    ::GetClientRect(controle, &caixa);
    int largura = caixa.right, altura = caixa.bottom;
    // Cross products, in 64 bits against overflow, find the side that limits. For a 600 x 200
    // picture in a 145 x 57 box, 600 * 57 = 34200 exceeds 200 * 145 = 29000, so the width stays
    // 145 and the height becomes 200 * 145 / 600, rounded to 48.
    if (estado->ajuste == AjusteFigura::Proporcional &&
        (f.tamanho.cx > largura || f.tamanho.cy > altura)) {
      // Scaled down to fit at the top left corner, never up.
      if (static_cast<long long>(f.tamanho.cx) * altura >
          static_cast<long long>(f.tamanho.cy) * largura)
        altura = ::MulDiv(f.tamanho.cy, largura, f.tamanho.cx);
      else
        largura = ::MulDiv(f.tamanho.cx, altura, f.tamanho.cy);
    } else if (estado->ajuste == AjusteFigura::Proporcional) {
      largura = f.tamanho.cx;
      altura = f.tamanho.cy;
    }
    // True only after scaling down: a picture that fits was given its own size above. With
    // Esticada it is false and TransparentBlt does the stretching.
    const bool reduz = estado->ajuste == AjusteFigura::Proporcional &&
                       (largura != f.tamanho.cx || altura != f.tamanho.cy);
    HDC memoria = ::CreateCompatibleDC(dc);
    // Reduzida has already taken its bitmap out of its own DC, as a bitmap can be selected into
    // only one at a time. TransparentBlt then copies the reduced picture pixel for pixel.
    const HGDIOBJ antes =
        ::SelectObject(memoria, reduz ? Reduzida(*estado, dc, largura, altura) : f.bitmap.get());
    ::TransparentBlt(dc, 0, 0, largura, altura, memoria, 0, 0, reduz ? largura : f.tamanho.cx,
                     reduz ? altura : f.tamanho.cy, f.transparente);
    ::SelectObject(memoria, antes);
    ::DeleteDC(memoria);
  }
  ::EndPaint(controle, &ps);
}

LRESULT CALLBACK ProcedimentoImagem(HWND controle, UINT mensagem, WPARAM w, LPARAM l) {
  switch (mensagem) {
    // Goes on to DefWindowProcW, whose result lets the creation proceed; returning 0 here would
    // cancel it.
    case WM_NCCREATE:
      ::SetWindowLongPtrW(controle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new EstadoImagem));
      break;
    case WM_NCDESTROY:
      delete reinterpret_cast<EstadoImagem*>(::GetWindowLongPtrW(controle, GWLP_USERDATA));
      ::SetWindowLongPtrW(controle, GWLP_USERDATA, 0);
      break;
    case WM_PAINT:
      Pinta(controle);
      return 0;
    case WM_NCHITTEST:
      return HTTRANSPARENT;  // a picture takes no clicks
    default:
      break;
  }
  return ::DefWindowProcW(controle, mensagem, w, l);
}

}  // namespace

FiguraCarregada CarregaPng(HINSTANCE instancia, const wchar_t* nome) {
  FiguraCarregada figura;
  const HRSRC recurso = ::FindResourceW(instancia, nome, MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (!recurso) return figura;
  const HGLOBAL carregado = ::LoadResource(instancia, recurso);
  // Points into the loaded module, with nothing to free; the stream reads these bytes in place.
  const auto* dados = static_cast<BYTE*>(::LockResource(carregado));
  const DWORD tamanho = ::SizeofResource(instancia, recurso);
  if (!dados || tamanho == 0) return figura;

  Com<IWICImagingFactory> fabrica;
  Com<IWICStream> fluxo;
  Com<IWICBitmapDecoder> decodificador;
  Com<IWICBitmapFrameDecode> quadro;
  Com<IWICFormatConverter> conversor;
  // Each step builds on objects from earlier ones, and the chain stops at the first failure. The
  // target format, four bytes per pixel without alpha, matches the DIB below.
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(&fabrica))) ||
      FAILED(fabrica->CreateStream(&fluxo)) ||
      FAILED(fluxo->InitializeFromMemory(const_cast<BYTE*>(dados), tamanho)) ||
      FAILED(fabrica->CreateDecoderFromStream(fluxo.p, nullptr, WICDecodeMetadataCacheOnDemand,
                                              &decodificador)) ||
      FAILED(decodificador->GetFrame(0, &quadro)) ||
      FAILED(fabrica->CreateFormatConverter(&conversor)) ||
      FAILED(conversor->Initialize(quadro.p, GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone,
                                   nullptr, 0, WICBitmapPaletteTypeCustom)))
    return figura;
  UINT largura = 0, altura = 0;
  conversor->GetSize(&largura, &altura);

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(largura);
  info.bmiHeader.biHeight = -static_cast<LONG>(altura);  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  Bitmap bitmap(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  // Rows of 32-bit pixels need no padding: at 145 x 57 a row is 580 bytes and the whole is 33060.
  // On failure the owner deletes the DIB.
  if (!bitmap || FAILED(conversor->CopyPixels(nullptr, largura * 4, largura * altura * 4,
                                              static_cast<BYTE*>(bits))))
    return figura;
  // The transparent colour is the bottom-left pixel's, as the pictures are made.
  const auto* pixel = static_cast<const BYTE*>(bits) + (altura - 1) * largura * 4;
  // The bytes lie as blue, green, red, while RGB takes red first.
  figura.transparente = RGB(pixel[2], pixel[1], pixel[0]);
  figura.tamanho = {static_cast<LONG>(largura), static_cast<LONG>(altura)};
  figura.bitmap = std::move(bitmap);
  return figura;
}

void RegistraClasseImagem(HINSTANCE instancia) {
  WNDCLASSEXW classe{};
  classe.cbSize = sizeof classe;
  classe.lpfnWndProc = ProcedimentoImagem;
  classe.hInstance = instancia;
  classe.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  classe.lpszClassName = ClasseImagem;
  ::RegisterClassExW(&classe);
}

void DefineFigura(HWND controle, const FiguraCarregada* figura, AjusteFigura ajuste) {
  auto* estado = reinterpret_cast<EstadoImagem*>(::GetWindowLongPtrW(controle, GWLP_USERDATA));
  if (!estado) return;
  estado->figura = figura;
  estado->ajuste = ajuste;
  // The kept copy is matched by size alone, so without this a new figure drawn at the same size
  // would show the old one.
  estado->reduzida = Bitmap();
  ::InvalidateRect(controle, nullptr, TRUE);
}

}  // namespace zq417::win32
