#include "TfmMain.h"

#include <commctrl.h>

#include <algorithm>

#include "common/TextoWin32.h"
#include "controller/TextosJanela.h"

namespace zq417::win32 {

namespace {

constexpr wchar_t ClasseJanela[] = L"ZQ417Atualizador";
// The window's own message: functions posted from any thread wait in its queue.
constexpr UINT MensagemFila = WM_APP + 1;
// Control i of the layout has the id IdPrimeiroControle + i.
constexpr int IdPrimeiroControle = 100;

// The pictures compiled into the program (RCDATA resources, from the same PNG files as the Qt
// window's).
const wchar_t* NomeRecurso(Figura figura) {
  switch (figura) {
    case Figura::Nenhuma:
      break;
    case Figura::Logo:
      return L"LOGO";
    case Figura::LampadaCinza:
      return L"LED_CINZA";
    case Figura::LampadaAmarela:
      return L"LED_AMARELO";
    case Figura::LampadaVermelha:
      return L"LED_VERMELHO";
    case Figura::LampadaVerde:
      return L"LED_VERDE";
  }
  return L"";
}

// The window as the layout draws it: a caption, a system menu and a close box, a fixed border,
// no minimise or maximise box.
constexpr DWORD EstiloJanela = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

// A function of user32 that older systems lack, or null there.
template <typename Funcao>
Funcao DoUser32(const char* nome) {
  // Through the generic function type, which converts to any other without a warning.
  return reinterpret_cast<Funcao>(
      reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), nome)));
}

// The resolution the window is shown at: its screen's (Windows 10 1607 on), otherwise the
// system's, which is every window's there.
int DpiDe(HWND janela) {
  static const auto doSistema = DoUser32<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  if (doSistema)
    if (const UINT dpi = doSistema(janela); dpi > 0) return static_cast<int>(dpi);
  int dpi = 96;
  if (HDC tela = ::GetDC(nullptr)) {
    dpi = ::GetDeviceCaps(tela, LOGPIXELSY);
    ::ReleaseDC(nullptr, tela);
  }
  return dpi;
}

// The window's rectangle around a client area of `largura` x `altura`, with its frame as drawn at
// `dpi` where the system can say.
RECT RetanguloJanela(int largura, int altura, int dpi) {
  static const auto doSistema =
      DoUser32<BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  RECT r{0, 0, largura, altura};
  if (!doSistema || !doSistema(&r, EstiloJanela, FALSE, 0, static_cast<UINT>(dpi)))
    ::AdjustWindowRectEx(&r, EstiloJanela, FALSE, 0);
  return r;
}

// A control's text as the system holds it.
std::wstring TextoDe(HWND controle) {
  const int n = ::GetWindowTextLengthW(controle);
  std::wstring texto(static_cast<std::size_t>(n) + 1, L'\0');
  ::GetWindowTextW(controle, texto.data(), n + 1);
  texto.resize(static_cast<std::size_t>(n));
  return texto;
}

}  // namespace

TfmMain::TfmMain(HINSTANCE instancia, AmbienteJanela ambiente) : instancia_(instancia) {
  INITCOMMONCONTROLSEX comuns{sizeof comuns, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&comuns);
  RegistraClasseImagem(instancia_);

  WNDCLASSEXW classe{};
  classe.cbSize = sizeof classe;
  classe.lpfnWndProc = Procedimento;
  classe.hInstance = instancia_;
  classe.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  classe.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  classe.hIcon = static_cast<HICON>(::LoadImageW(instancia_, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                 ::GetSystemMetrics(SM_CXICON),
                                                 ::GetSystemMetrics(SM_CYICON), 0));
  classe.hIconSm = static_cast<HICON>(::LoadImageW(instancia_, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                   ::GetSystemMetrics(SM_CXSMICON),
                                                   ::GetSystemMetrics(SM_CYSMICON), 0));
  classe.lpszClassName = ClasseJanela;
  ::RegisterClassExW(&classe);

  janela_ =
      ::CreateWindowExW(0, ClasseJanela, Largo(TituloJanelaComVersao()).c_str(), EstiloJanela,
                        CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr, instancia_, this);
  for (const Figura f : {Figura::Logo, Figura::LampadaCinza, Figura::LampadaAmarela,
                         Figura::LampadaVermelha, Figura::LampadaVerde})
    figuras_[static_cast<std::size_t>(f)] = CarregaPng(instancia_, NomeRecurso(f));
  CriaControles();
  // Positions and fonts are pixels at 96 dots per inch; on a screen set larger, all grows alike.
  AdotaDpi(DpiDe(janela_), nullptr);

  controlador_ = std::make_unique<ControladorJanela>(*this, std::move(ambiente));
  controlador_->Inicia();
}

TfmMain::~TfmMain() {
  if (janela_) ::DestroyWindow(janela_);
  controlador_.reset();
}

void TfmMain::CriaControles() {
  for (const ControleLayout& c : ControlesJanela) {
    const wchar_t* classe = L"STATIC";
    DWORD estilo = WS_CHILD | (c.visivel ? WS_VISIBLE : 0) | (c.habilitado ? 0 : WS_DISABLED) |
                   (c.ordemFoco > 0 ? WS_TABSTOP : 0);
    DWORD estendido = 0;
    switch (c.tipo) {
      case TipoControle::Rotulo:
      case TipoControle::Texto:
        estilo |= SS_LEFT | SS_NOPREFIX;
        break;
      case TipoControle::Moldura:
        estilo |= SS_ETCHEDFRAME;
        break;
      case TipoControle::Lista:
        classe = WC_COMBOBOXW;
        estilo |= CBS_DROPDOWNLIST | WS_VSCROLL;
        break;
      case TipoControle::Edicao:
        classe = WC_EDITW;
        estilo |= ES_AUTOHSCROLL;
        estendido = WS_EX_CLIENTEDGE;
        break;
      case TipoControle::Botao:
        classe = WC_BUTTONW;
        estilo |= BS_PUSHBUTTON;
        break;
      case TipoControle::Progresso:
        classe = PROGRESS_CLASSW;
        estilo |= PBS_SMOOTH;
        break;
      case TipoControle::Imagem:
        classe = ClasseImagem;
        break;
    }
    const std::size_t i = static_cast<std::size_t>(c.controle);
    HWND h = ::CreateWindowExW(
        estendido, classe, Largo(c.texto).c_str(), estilo, 0, 0, 0, 0, janela_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdPrimeiroControle + i)), instancia_, nullptr);
    controles_[i] = h;
    if (c.tipo == TipoControle::Progresso) {
      ::SendMessageW(h, PBM_SETRANGE32, 0, c.maximo);
      ::SendMessageW(h, PBM_SETSTEP, static_cast<WPARAM>(c.passo), 0);
    }
    if (c.tipo == TipoControle::Imagem) DefineFigura(h, &FiguraDe(c.figura), c.ajuste);
  }
  // Tab follows the order the controls stack in: each focus stop goes right below the one before.
  for (std::size_t i = 1; i < OrdemFoco.size(); ++i)
    ::SetWindowPos(Controle_(OrdemFoco[i]), Controle_(OrdemFoco[i - 1]), 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TfmMain::Dispoe() {
  // Fonts made anew for this resolution; those of before go once no control uses them.
  std::map<std::tuple<std::string_view, int, bool>, Fonte> fontes;
  const auto fonteDe = [&](const FonteLayout& f) {
    Fonte& fonte = fontes[{f.face, f.pixels, f.negrito}];
    if (!fonte) {
      LOGFONTW lf{};
      lf.lfHeight = -Escala(f.pixels);  // the character height, not the cell's
      lf.lfWeight = f.negrito ? FW_BOLD : FW_NORMAL;
      lf.lfCharSet = ANSI_CHARSET;
      lf.lfQuality = CLEARTYPE_QUALITY;
      Largo(f.face).copy(lf.lfFaceName, LF_FACESIZE - 1);
      fonte = Fonte(::CreateFontIndirectW(&lf));
    }
    return fonte.get();
  };
  for (const ControleLayout& c : ControlesJanela) {
    HWND h = Controle_(c.controle);
    // A list's window reaches down over the list it drops, eight ports at a time.
    const int altura =
        c.tipo == TipoControle::Lista ? c.area.altura + 8 * c.alturaItem : c.area.altura;
    ::SetWindowPos(h, nullptr, Escala(c.area.x), Escala(c.area.y), Escala(c.area.largura),
                   Escala(altura), SWP_NOZORDER | SWP_NOACTIVATE);
    if (c.fonte) ::SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(fonteDe(*c.fonte)), FALSE);
    if (c.tipo == TipoControle::Rotulo) AjustaAoTexto(h);
    if (c.tipo == TipoControle::Lista) {
      // The closed box as high as its row: its selection field that high less the box's border,
      // 3 pixels above and below at 96 dots per inch; measured once set, and corrected when the
      // system draws the border otherwise at this resolution. Its items as the row says.
      const int alvo = Escala(c.area.altura);
      ::SendMessageW(h, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), alvo - 6);
      RECT caixa{};
      ::GetWindowRect(h, &caixa);
      if (const int falta = alvo - static_cast<int>(caixa.bottom - caixa.top); falta != 0)
        ::SendMessageW(h, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), alvo - 6 + falta);
      ::SendMessageW(h, CB_SETITEMHEIGHT, 0, Escala(c.alturaItem));
    }
  }
  fontes_ = std::move(fontes);
  // Every control drawn anew: a picture that grew is drawn whole at its new size.
  ::RedrawWindow(janela_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void TfmMain::AdotaDpi(int dpi, const RECT* sugerido) {
  dpi_ = dpi;
  Dispoe();
  if (sugerido) {
    ::SetWindowPos(janela_, nullptr, sugerido->left, sugerido->top,
                   sugerido->right - sugerido->left, sugerido->bottom - sugerido->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  const RECT r = RetanguloJanela(Escala(LarguraJanela), Escala(AlturaJanela), dpi_);
  ::SetWindowPos(janela_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfmMain::AjustaAoTexto(HWND controle) {
  // A label is as wide and as high as its text, from its left edge; it never wraps, and each of
  // its lines is a line of its own.
  const std::wstring texto = TextoDe(controle);
  HDC dc = ::GetDC(controle);
  const HGDIOBJ antes =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(controle, WM_GETFONT, 0, 0)));
  RECT medida{};
  ::DrawTextW(dc, texto.c_str(), static_cast<int>(texto.size()), &medida,
              DT_CALCRECT | DT_NOPREFIX | DT_LEFT | DT_TOP);
  TEXTMETRICW metricas{};
  ::GetTextMetricsW(dc, &metricas);
  ::SelectObject(dc, antes);
  ::ReleaseDC(controle, dc);
  ::SetWindowPos(controle, nullptr, 0, 0, medida.right - medida.left,
                 std::max<LONG>(medida.bottom - medida.top, metricas.tmHeight),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfmMain::Mostra() {
  if (!jaMostrada_) {
    jaMostrada_ = true;
    RECT area{}, janela{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    ::GetWindowRect(janela_, &janela);
    const int largura = janela.right - janela.left, altura = janela.bottom - janela.top;
    ::SetWindowPos(janela_, nullptr, area.left + (area.right - area.left - largura) / 2,
                   area.top + (area.bottom - area.top - altura) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER);
  }
  ::ShowWindow(janela_, SW_SHOW);
  ::UpdateWindow(janela_);
}

int TfmMain::Roda() {
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (::IsDialogMessageW(janela_, &msg)) continue;  // Tab moves the focus
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return 0;
}

LRESULT CALLBACK TfmMain::Procedimento(HWND janela, UINT mensagem, WPARAM w, LPARAM l) {
  if (mensagem == WM_NCCREATE) {
    const auto* criacao = reinterpret_cast<CREATESTRUCTW*>(l);
    ::SetWindowLongPtrW(janela, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(criacao->lpCreateParams));
    static_cast<TfmMain*>(criacao->lpCreateParams)->janela_ = janela;
  }
  auto* eu = reinterpret_cast<TfmMain*>(::GetWindowLongPtrW(janela, GWLP_USERDATA));
  if (!eu) return ::DefWindowProcW(janela, mensagem, w, l);
  try {
    return eu->Trata(mensagem, w, l);
  } catch (const std::exception& e) {
    // An error out of an event's handling: the default error box, and the program goes on.
    ::MessageBoxW(janela, Largo(e.what()).c_str(), Largo(TituloAplicacao).c_str(),
                  MB_ICONERROR | MB_OK);
    return 0;
  }
}

LRESULT TfmMain::Trata(UINT mensagem, WPARAM w, LPARAM l) {
  switch (mensagem) {
    case WM_COMMAND:
      if (l != 0) Comando(LOWORD(w), HIWORD(w));
      return 0;
    case WM_CTLCOLORSTATIC: {
      // Texts on the button face; the version label and the verdict in blue.
      HDC dc = reinterpret_cast<HDC>(w);
      const ControleLayout* c = LayoutDe(reinterpret_cast<HWND>(l));
      ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
      ::SetTextColor(dc, c && c->cor ? RGB(c->cor->vermelho, c->cor->verde, c->cor->azul)
                                     : ::GetSysColor(COLOR_WINDOWTEXT));
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    case MensagemFila:
      AtendeFila();
      return 0;
    case WM_TIMER: {
      const auto it = temporizados_.find(w);
      if (it == temporizados_.end()) break;
      ::KillTimer(janela_, w);
      const std::function<void()> funcao = std::move(it->second);
      temporizados_.erase(it);
      funcao();
      return 0;
    }
    case WM_CLOSE:
      // While the printer is in update mode the window stays.
      if (controlador_ && !controlador_->PedeFechar()) return 0;
      ::DestroyWindow(janela_);
      return 0;
    case WM_DPICHANGED:
      // Moved to a screen of another scale, or the scale changed: laid out and fonted again from
      // the layout, in the window rectangle the system suggests.
      AdotaDpi(LOWORD(w), reinterpret_cast<const RECT*>(l));
      return 0;
    case WM_QUERYENDSESSION:
      // Shutdown, restart or sign-out: the controller says whether the session may end now.
      return !controlador_ || controlador_->PedeFimDaSessao() ? TRUE : FALSE;
    case WM_ENDSESSION:
      // The system ends the process as soon as this returns, with no WM_DESTROY: FormDestroy now
      // (workers stopped, a transfer called off joined, the link closed).
      if (w && controlador_) controlador_->FormDestroy();
      return 0;
    case WM_DESTROY:
      // FormDestroy, while every control still exists.
      if (controlador_) controlador_->FormDestroy();
      ::PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      janela_ = nullptr;
      break;
    default:
      break;
  }
  return ::DefWindowProcW(janela_, mensagem, w, l);
}

void TfmMain::Comando(int id, int notificacao) {
  const std::size_t i = static_cast<std::size_t>(id - IdPrimeiroControle);
  if (i >= NumeroControles || !controlador_) return;
  const Controle c = ControlesJanela[i].controle;
  if (c == Controle::btEnviar && notificacao == BN_CLICKED) {
    controlador_->btEnviarClick();
  } else if (c == Controle::btConectar && notificacao == BN_CLICKED) {
    controlador_->btConectarClick(Estreito(TextoDe(Controle_(Controle::edAddress))),
                                  Estreito(TextoDe(Controle_(Controle::edPorta))));
  } else if (c == Controle::cbPorta && notificacao == CBN_SELCHANGE) {
    HWND h = Controle_(Controle::cbPorta);
    const LRESULT selecao = ::SendMessageW(h, CB_GETCURSEL, 0, 0);
    if (selecao == CB_ERR) return;
    const LRESULT n = ::SendMessageW(h, CB_GETLBTEXTLEN, static_cast<WPARAM>(selecao), 0);
    std::wstring t(static_cast<std::size_t>(n) + 1, L'\0');
    ::SendMessageW(h, CB_GETLBTEXT, static_cast<WPARAM>(selecao),
                   reinterpret_cast<LPARAM>(t.data()));
    t.resize(static_cast<std::size_t>(n));
    controlador_->cbPortaChange(Estreito(t));
  }
}

const ControleLayout* TfmMain::LayoutDe(HWND controle) const {
  const auto it = std::find(controles_.begin(), controles_.end(), controle);
  return it == controles_.end() ? nullptr : &ControlesJanela[it - controles_.begin()];
}

void TfmMain::DefineTexto(Controle controle, std::string_view texto) {
  HWND h = Controle_(controle);
  const ControleLayout& c = zq417::LayoutDe(controle);
  ::SetWindowTextW(h, Largo(texto).c_str());
  if (c.tipo == TipoControle::Rotulo) AjustaAoTexto(h);
  // A label that grows or shrinks leaves the area it left behind to the window to clear.
  ::InvalidateRect(janela_, nullptr, TRUE);
}

void TfmMain::DefineVisivel(Controle controle, bool visivel) {
  HWND h = Controle_(controle);
  ::ShowWindow(h, visivel ? SW_SHOW : SW_HIDE);
}

void TfmMain::DefineHabilitado(Controle controle, bool habilitado) {
  HWND h = Controle_(controle);
  ::EnableWindow(h, habilitado ? TRUE : FALSE);
}

void TfmMain::ListaPortas(const std::vector<std::string>& portas, int selecionada) {
  HWND h = Controle_(Controle::cbPorta);
  ::SendMessageW(h, WM_SETREDRAW, FALSE, 0);
  ::SendMessageW(h, CB_RESETCONTENT, 0, 0);
  for (const std::string& porta : portas)
    ::SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Largo(porta).c_str()));
  // A selection made here raises no change event: CBN_SELCHANGE is the user's alone. -1 clears.
  ::SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(selecionada), 0);
  ::SendMessageW(h, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(h, nullptr, TRUE);
}

void TfmMain::DefineMaximoProgresso(int maximo) {
  ::SendMessageW(Controle_(Controle::ProgressBar), PBM_SETRANGE32, 0, maximo);
}

void TfmMain::DefinePosicaoProgresso(int posicao) {
  ::SendMessageW(Controle_(Controle::ProgressBar), PBM_SETPOS, static_cast<WPARAM>(posicao), 0);
}

void TfmMain::AcendeLampadaVerde() {
  DefineFigura(Controle_(Controle::Led), &FiguraDe(Figura::LampadaVerde), AjusteFigura::Esticada);
}

RespostaCaixa TfmMain::MostraCaixa(const Caixa& caixa) {
  UINT tipo = MB_OK;
  switch (caixa.icone) {
    case IconeCaixa::Erro:
      tipo |= MB_ICONERROR;
      break;
    case IconeCaixa::Pergunta:
      tipo |= MB_ICONQUESTION;
      break;
    case IconeCaixa::Informacao:
      tipo |= MB_ICONINFORMATION;
      break;
  }
  if (caixa.botoes == BotoesCaixa::SimNao) tipo |= MB_YESNO;  // MB_OK is no bit
  // Owned by the window (none before it exists on screen): modal over it.
  HWND dona = janela_ && ::IsWindowVisible(janela_) ? janela_ : nullptr;
  const int resposta = ::MessageBoxW(dona, Largo(caixa.texto).c_str(), Largo(caixa.titulo).c_str(),
                                     tipo | (dona ? MB_APPLMODAL : MB_TASKMODAL));
  if (caixa.botoes == BotoesCaixa::Ok) return RespostaCaixa::Ok;
  return resposta == IDYES ? RespostaCaixa::Sim : RespostaCaixa::Nao;
}

void TfmMain::RemoveBotaoFechar() {
  // The system menu and the close box go in place: the window is not made anew.
  const LONG_PTR estilo = ::GetWindowLongPtrW(janela_, GWL_STYLE);
  ::SetWindowLongPtrW(janela_, GWL_STYLE, estilo & ~static_cast<LONG_PTR>(WS_SYSMENU));
  ::SetWindowPos(janela_, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfmMain::BloqueiaFimDaSessao(std::string_view motivo) {
  // The reason the system lists when the user shuts down. Refusing WM_QUERYENDSESSION is what
  // holds the session; a system without the list (Wine: error 120) only lacks the words, so a
  // failure here is left alone.
  ::ShutdownBlockReasonCreate(janela_, Largo(motivo).c_str());
}

void TfmMain::LiberaFimDaSessao() {
  ::ShutdownBlockReasonDestroy(janela_);
}

void TfmMain::EncerraAplicacao() {
  // Straight out of the message loop: closing the window would be refused during an update.
  ::PostQuitMessage(0);
}

void TfmMain::NoFioDaJanela(std::function<void()> funcao, std::chrono::milliseconds atraso) {
  if (atraso.count() > 0) {
    const UINT_PTR id = proximoTemporizador_++;
    temporizados_[id] = std::move(funcao);
    ::SetTimer(janela_, id, static_cast<UINT>(atraso.count()), nullptr);
    return;
  }
  fila_.Acrescenta(std::move(funcao));
  ::PostMessageW(janela_, MensagemFila, 0, 0);
}

void TfmMain::AtendeFila() {
  fila_.Atende();
}

}  // namespace zq417::win32
