// inspetor-janela.exe: looks at the updater's window from outside, as a user's tools would, for the
// tests that drive it under Wine. The window carries no test code: everything here goes through
// the system (window lists, class names, styles, rectangles, the texts controls hold) and the
// screen's pixels.
//
//   inspetor-janela window PREFIX           the top-level window whose caption starts with PREFIX,
//                                           with its child controls, as JSON on one line
//   inspetor-janela box PREFIX              the message box that window's program shows, as JSON
//   inspetor-janela click PREFIX BUTTON     presses BUTTON of that box or, with no box up, of the
//                                           window: only a button the user could press
//   inspetor-janela dpi PREFIX DPI L T R B  sends the window WM_DPICHANGED for DPI dots per inch
//                                           with the suggested window rectangle L T R B
//
// Exit code: 0 done, 1 nothing to do it to (the reason on standard error), 64 wrong arguments.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr UINT LimiteMensagemMs = 5000;  // a window that takes longer is hung

// UTF-16 to UTF-8.
std::string Utf8(std::wstring_view texto) {
  if (texto.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string saida(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), saida.data(), n,
                        nullptr, nullptr);
  return saida;
}

// Written whole to standard output, bytes as they are (a pipe under the tests).
void Escreve(const std::string& texto) {
  DWORD escritos = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), texto.data(), static_cast<DWORD>(texto.size()),
              &escritos, nullptr);
}

int Falha(const std::string& motivo) {
  const std::string linha = "inspetor-janela: " + motivo + "\n";
  DWORD escritos = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), linha.data(), static_cast<DWORD>(linha.size()),
              &escritos, nullptr);
  return 1;
}

std::string Json(std::wstring_view texto) {
  std::string saida = "\"";
  for (const char c : Utf8(texto)) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      saida += '\\';
      saida += c;
    } else if (b < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", b);
      saida += escape;
    } else {
      saida += c;
    }
  }
  return saida + "\"";
}

std::string Json(const RECT& r) {
  char texto[64];
  std::snprintf(texto, sizeof texto, "[%ld,%ld,%ld,%ld]", r.left, r.top, r.right, r.bottom);
  return texto;
}

const char* Json(bool v) {
  return v ? "true" : "false";
}

// The text a window or control holds, asked of it as the system asks (WM_GETTEXT is carried
// across processes).
std::wstring TextoDe(HWND janela) {
  DWORD_PTR tamanho = 0;
  if (!::SendMessageTimeoutW(janela, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, LimiteMensagemMs,
                             &tamanho))
    return {};
  std::wstring texto(tamanho + 1, L'\0');
  DWORD_PTR copiados = 0;
  ::SendMessageTimeoutW(janela, WM_GETTEXT, tamanho + 1, reinterpret_cast<LPARAM>(texto.data()),
                        SMTO_ABORTIFHUNG, LimiteMensagemMs, &copiados);
  texto.resize(std::min<std::size_t>(copiados, tamanho));
  return texto;
}

// A button's text as the user reads it: without the access key's marker.
std::wstring Rotulo(HWND botao) {
  std::wstring texto = TextoDe(botao);
  std::erase(texto, L'&');
  return texto;
}

std::wstring ClasseDe(HWND janela) {
  wchar_t classe[64] = {};
  ::GetClassNameW(janela, classe, 64);
  return classe;
}

LONG Estilo(HWND janela) {
  return ::GetWindowLongW(janela, GWL_STYLE);
}

std::vector<HWND> JanelasDeTopo() {
  std::vector<HWND> todas;
  ::EnumWindows(
      [](HWND janela, LPARAM lista) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(lista)->push_back(janela);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&todas));
  return todas;
}

// The children of `pai` (not their own children), in the order they stack, from the top.
std::vector<HWND> Filhas(HWND pai) {
  std::vector<HWND> filhas;
  for (HWND h = ::GetWindow(pai, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) filhas.push_back(h);
  return filhas;
}

std::optional<HWND> JanelaPorTitulo(std::wstring_view inicio) {
  for (HWND h : JanelasDeTopo())
    if (TextoDe(h).starts_with(inicio) && ClasseDe(h) != L"#32770") return h;
  return std::nullopt;
}

// The message box shown now by the program that owns `janela`.
std::optional<HWND> CaixaDe(HWND janela) {
  DWORD processo = 0;
  ::GetWindowThreadProcessId(janela, &processo);
  for (HWND h : JanelasDeTopo()) {
    DWORD dono = 0;
    ::GetWindowThreadProcessId(h, &dono);
    if (dono == processo && ClasseDe(h) == L"#32770" && ::IsWindowVisible(h)) return h;
  }
  return std::nullopt;
}

RECT RetanguloCliente(HWND janela) {
  RECT r{};
  ::GetClientRect(janela, &r);
  POINT origem{0, 0};
  ::ClientToScreen(janela, &origem);
  ::OffsetRect(&r, origem.x, origem.y);
  return r;
}

// --- window ----------------------------------------------------------------------------------

std::string DescreveControle(HWND controle) {
  RECT r{};
  ::GetWindowRect(controle, &r);
  const LONG estilo = Estilo(controle);
  const std::wstring classe = ClasseDe(controle);
  std::string json = "{\"id\":" + std::to_string(::GetDlgCtrlID(controle)) +
                     ",\"class\":" + Json(classe) + ",\"text\":" + Json(TextoDe(controle)) +
                     ",\"rect\":" + Json(r) + ",\"visible\":" + Json((estilo & WS_VISIBLE) != 0) +
                     ",\"enabled\":" + Json((estilo & WS_DISABLED) == 0) +
                     ",\"tabstop\":" + Json((estilo & WS_TABSTOP) != 0);
  DWORD_PTR valor = 0;
  if (classe == PROGRESS_CLASSW) {
    ::SendMessageTimeoutW(controle, PBM_GETRANGE, FALSE, 0, SMTO_ABORTIFHUNG, LimiteMensagemMs,
                          &valor);
    json += ",\"maximum\":" + std::to_string(static_cast<int>(valor));
    ::SendMessageTimeoutW(controle, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, LimiteMensagemMs, &valor);
    json += ",\"position\":" + std::to_string(static_cast<int>(valor));
  }
  if (classe == WC_COMBOBOXW) {
    ::SendMessageTimeoutW(controle, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, LimiteMensagemMs, &valor);
    json += ",\"items\":" + std::to_string(static_cast<int>(valor));
  }
  return json + "}";
}

int Janela(HWND janela) {
  RECT r{};
  ::GetWindowRect(janela, &r);
  const LONG estilo = Estilo(janela);
  std::string json = "{\"title\":" + Json(TextoDe(janela)) +
                     ",\"class\":" + Json(ClasseDe(janela)) + ",\"window\":" + Json(r) +
                     ",\"client\":" + Json(RetanguloCliente(janela)) +
                     ",\"visible\":" + Json((estilo & WS_VISIBLE) != 0) +
                     ",\"sysmenu\":" + Json((estilo & WS_SYSMENU) != 0) +
                     ",\"box\":" + Json(CaixaDe(janela).has_value()) + ",\"controls\":[";
  bool primeiro = true;
  for (HWND h : Filhas(janela)) {
    if (!primeiro) json += ',';
    primeiro = false;
    json += DescreveControle(h);
  }
  Escreve(json + "]}\n");
  return 0;
}

// --- box -------------------------------------------------------------------------------------

// The 32-bit pixels of a screen rectangle, row by row from the top.
std::vector<std::uint32_t> Pixels(HDC origem, int x, int y, int largura, int altura) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = largura;
  info.bmiHeader.biHeight = -altura;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memoria = ::CreateCompatibleDC(origem);
  const HGDIOBJ antes = ::SelectObject(memoria, bitmap);
  ::BitBlt(memoria, 0, 0, largura, altura, origem, x, y, SRCCOPY);
  ::GdiFlush();
  const auto* p = static_cast<const std::uint32_t*>(bits);
  std::vector<std::uint32_t> pixels(p, p + static_cast<std::size_t>(largura) * altura);
  ::SelectObject(memoria, antes);
  ::DeleteDC(memoria);
  ::DeleteObject(bitmap);
  return pixels;
}

// The system icon `icone` drawn over a plain `fundo`, at the size the system draws it.
std::vector<std::uint32_t> Desenho(LPCWSTR icone, COLORREF fundo, int largura, int altura) {
  HDC tela = ::GetDC(nullptr);
  HDC memoria = ::CreateCompatibleDC(tela);
  HBITMAP bitmap = ::CreateCompatibleBitmap(tela, largura, altura);
  const HGDIOBJ antes = ::SelectObject(memoria, bitmap);
  HBRUSH pincel = ::CreateSolidBrush(fundo);
  const RECT tudo{0, 0, largura, altura};
  ::FillRect(memoria, &tudo, pincel);
  ::DeleteObject(pincel);
  ::DrawIcon(memoria, 0, 0, ::LoadIconW(nullptr, icone));
  const std::vector<std::uint32_t> pixels = Pixels(memoria, 0, 0, largura, altura);
  ::SelectObject(memoria, antes);
  ::DeleteObject(bitmap);
  ::DeleteDC(memoria);
  ::ReleaseDC(nullptr, tela);
  return pixels;
}

// Which of the system's icons the box's icon control shows on the screen: the one whose every
// opaque pixel (the same over black and over white) is on the screen as drawn. Empty for none.
std::string IconeNaTela(HWND controle) {
  RECT r{};
  ::GetWindowRect(controle, &r);
  const int largura = std::min<int>(r.right - r.left, ::GetSystemMetrics(SM_CXICON));
  const int altura = std::min<int>(r.bottom - r.top, ::GetSystemMetrics(SM_CYICON));
  if (largura <= 0 || altura <= 0) return "";
  HDC tela = ::GetDC(nullptr);
  const std::vector<std::uint32_t> naTela = Pixels(tela, r.left, r.top, largura, altura);
  ::ReleaseDC(nullptr, tela);
  const struct {
    LPCWSTR icone;
    const char* nome;
  } candidatos[] = {{IDI_ERROR, "error"},
                    {IDI_QUESTION, "question"},
                    {IDI_INFORMATION, "information"},
                    {IDI_WARNING, "warning"}};
  for (const auto& c : candidatos) {
    const auto preto = Desenho(c.icone, RGB(0, 0, 0), largura, altura);
    const auto branco = Desenho(c.icone, RGB(255, 255, 255), largura, altura);
    std::size_t opacos = 0, iguais = 0;
    for (std::size_t i = 0; i < naTela.size(); ++i) {
      if ((preto[i] & 0xFFFFFF) != (branco[i] & 0xFFFFFF)) continue;
      ++opacos;
      iguais += (preto[i] & 0xFFFFFF) == (naTela[i] & 0xFFFFFF) ? 1 : 0;
    }
    if (opacos > 0 && iguais == opacos) return c.nome;
  }
  return "";
}

int Caixa(HWND caixa) {
  std::wstring texto, padrao;
  std::string icone, botoes;
  for (HWND h : Filhas(caixa)) {
    const std::wstring classe = ClasseDe(h);
    const LONG estilo = Estilo(h);
    if (classe == L"Static" && (estilo & SS_TYPEMASK) == SS_ICON) {
      icone = IconeNaTela(h);
    } else if (classe == L"Static" && ::GetDlgCtrlID(h) == 0xFFFF) {
      texto = TextoDe(h);  // the box's message
    } else if (classe == L"Button" && (estilo & WS_VISIBLE)) {
      if (!botoes.empty()) botoes += ',';
      botoes += Json(Rotulo(h));
      if ((estilo & BS_TYPEMASK) == BS_DEFPUSHBUTTON) padrao = Rotulo(h);
    }
  }
  RECT r{};
  ::GetWindowRect(caixa, &r);
  Escreve("{\"title\":" + Json(TextoDe(caixa)) + ",\"text\":" + Json(texto) + ",\"icon\":\"" +
          icone + "\",\"buttons\":[" + botoes + "],\"default\":" + Json(padrao) +
          ",\"rect\":" + Json(r) + "}\n");
  return 0;
}

// --- click -----------------------------------------------------------------------------------

// Presses the button as its own click would: its parent hears BN_CLICKED. Posted, so that a box
// the press opens does not hold this program.
int Clica(HWND pai, std::wstring_view rotulo) {
  for (HWND h : Filhas(pai)) {
    if (ClasseDe(h) != L"Button" || Rotulo(h) != rotulo) continue;
    if (!::IsWindowVisible(h) || !::IsWindowEnabled(h))
      return Falha("the button " + Utf8(rotulo) + " cannot be pressed now");
    ::PostMessageW(pai, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(h), BN_CLICKED),
                   reinterpret_cast<LPARAM>(h));
    return 0;
  }
  return Falha("no button " + Utf8(rotulo));
}

// --- dpi -------------------------------------------------------------------------------------

// WM_DPICHANGED's rectangle is not carried to another process by the system: it is written into
// the window's own process, and the message points there.
int MudaDpi(HWND janela, int dpi, const RECT& sugerido) {
  DWORD processo = 0;
  ::GetWindowThreadProcessId(janela, &processo);
  HANDLE dono = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processo);
  if (!dono) return Falha("cannot open the window's process");
  void* area =
      ::VirtualAllocEx(dono, nullptr, sizeof sugerido, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  SIZE_T escritos = 0;
  int codigo = 0;
  if (!area || !::WriteProcessMemory(dono, area, &sugerido, sizeof sugerido, &escritos)) {
    codigo = Falha("cannot write the rectangle into the window's process");
  } else {
    DWORD_PTR resultado = 0;
    const WPARAM w = MAKEWPARAM(static_cast<WORD>(dpi), static_cast<WORD>(dpi));
    if (!::SendMessageTimeoutW(janela, WM_DPICHANGED, w, reinterpret_cast<LPARAM>(area),
                               SMTO_ABORTIFHUNG, LimiteMensagemMs, &resultado))
      codigo = Falha("the window did not take WM_DPICHANGED");
  }
  if (area) ::VirtualFreeEx(dono, area, 0, MEM_RELEASE);
  ::CloseHandle(dono);
  return codigo;
}

int Uso() {
  Falha(
      "usage: inspetor-janela window PREFIX | box PREFIX | click PREFIX BUTTON | "
      "dpi PREFIX DPI LEFT TOP RIGHT BOTTOM");
  return 64;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return Uso();
  const std::wstring_view comando = argv[1];
  const std::optional<HWND> janela = JanelaPorTitulo(argv[2]);
  if (!janela) return Falha("no window whose caption starts with " + Utf8(argv[2]));
  if (comando == L"window" && argc == 3) return Janela(*janela);
  if (comando == L"box" && argc == 3) {
    const std::optional<HWND> caixa = CaixaDe(*janela);
    return caixa ? Caixa(*caixa) : Falha("no message box");
  }
  if (comando == L"click" && argc == 4) return Clica(CaixaDe(*janela).value_or(*janela), argv[3]);
  if (comando == L"dpi" && argc == 8) {
    const RECT r{std::wcstol(argv[4], nullptr, 10), std::wcstol(argv[5], nullptr, 10),
                 std::wcstol(argv[6], nullptr, 10), std::wcstol(argv[7], nullptr, 10)};
    return MudaDpi(*janela, static_cast<int>(std::wcstol(argv[3], nullptr, 10)), r);
  }
  return Uso();
}
