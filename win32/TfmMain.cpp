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
// The window as the layout draws it: a caption, a system menu and a close box, a fixed border,
// no minimise or maximise box.
constexpr DWORD EstiloJanela = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

// A control's text as the system holds it.
std::wstring TextoDe(HWND controle) {
  const int n = ::GetWindowTextLengthW(controle);
  std::wstring texto(static_cast<std::size_t>(n) + 1, L'\0');
  ::GetWindowTextW(controle, texto.data(), n + 1);
  texto.resize(static_cast<std::size_t>(n));
  return texto;
}

// The report's name for a box's icon.
const char* NomeIcone(IconeCaixa icone) {
  switch (icone) {
    case IconeCaixa::Erro:
      return "erro";
    case IconeCaixa::Pergunta:
      return "pergunta";
    case IconeCaixa::Informacao:
      return "informacao";
  }
  return "";
}

// The report of a message box's buttons, as the system labelled them: read once the box is up.
const Relatorio* relatorioCaixa = nullptr;

BOOL CALLBACK ProcuraBotoes(HWND filha, LPARAM textos) {
  wchar_t classe[16] = {};
  ::GetClassNameW(filha, classe, 16);
  if (std::wstring_view(classe) == L"Button") {
    auto& lista = *reinterpret_cast<std::string*>(textos);
    if (!lista.empty()) lista += '|';
    std::wstring limpo = TextoDe(filha);
    std::erase(limpo, L'&');  // the access key's marker
    lista += Estreito(limpo);
  }
  return TRUE;
}

BOOL CALLBACK ProcuraCaixa(HWND janela, LPARAM achada) {
  wchar_t classe[16] = {};
  ::GetClassNameW(janela, classe, 16);
  if (std::wstring_view(classe) == L"#32770" && ::IsWindowVisible(janela)) {
    *reinterpret_cast<HWND*>(achada) = janela;
    return FALSE;
  }
  return TRUE;
}

void CALLBACK RelataBotoes(HWND, UINT, UINT_PTR temporizador, DWORD) {
  HWND caixa = nullptr;
  ::EnumThreadWindows(::GetCurrentThreadId(), ProcuraCaixa, reinterpret_cast<LPARAM>(&caixa));
  if (!caixa) return;
  ::KillTimer(nullptr, temporizador);
  std::string botoes;
  ::EnumChildWindows(caixa, ProcuraBotoes, reinterpret_cast<LPARAM>(&botoes));
  RECT r;
  ::GetWindowRect(caixa, &r);
  if (relatorioCaixa)
    relatorioCaixa->Linha("botoes " + botoes + " " + std::to_string(r.left) + " " +
                          std::to_string(r.top));
}

}  // namespace

TfmMain::TfmMain(HINSTANCE instancia, AmbienteJanela ambiente, Relatorio& relatorio)
    : instancia_(instancia), relatorio_(relatorio) {
  relatorioCaixa = &relatorio_;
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

  // Positions and fonts are pixels at 96 dots per inch; on a screen set larger, all grows alike.
  if (HDC tela = ::GetDC(nullptr)) {
    dpi_ = ::GetDeviceCaps(tela, LOGPIXELSY);
    ::ReleaseDC(nullptr, tela);
  }
  RECT r{0, 0, Escala(LarguraCliente), Escala(AlturaCliente)};
  ::AdjustWindowRectEx(&r, EstiloJanela, FALSE, 0);
  janela_ = ::CreateWindowExW(0, ClasseJanela, Largo(TituloJanelaComVersao()).c_str(), EstiloJanela,
                              CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left, r.bottom - r.top,
                              nullptr, nullptr, instancia_, this);

  logo_ = CarregaPng(instancia_, FiguraLogo);
  cinza_ = CarregaPng(instancia_, FiguraCinza);
  amarela_ = CarregaPng(instancia_, FiguraAmarela);
  vermelha_ = CarregaPng(instancia_, FiguraVermelha);
  verde_ = CarregaPng(instancia_, FiguraVerde);
  CriaControles();

  controlador_ = std::make_unique<ControladorJanela>(*this, std::move(ambiente));
  controlador_->Inicia();
}

TfmMain::~TfmMain() {
  if (janela_) ::DestroyWindow(janela_);
  controlador_.reset();
  relatorioCaixa = nullptr;
}

HFONT TfmMain::FonteDe(int pixels, std::wstring_view face) {
  auto& fonte = fontes_[{pixels, std::wstring(face)}];
  if (!fonte) {
    LOGFONTW lf{};
    lf.lfHeight = -Escala(pixels);  // the character height, not the cell's
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    fonte = Fonte(::CreateFontIndirectW(&lf));
  }
  return fonte.get();
}

void TfmMain::CriaControles() {
  for (std::size_t i = 0; i < std::size(Layout); ++i) {
    const ControleLayout& c = Layout[i];
    const wchar_t* classe = L"STATIC";
    DWORD estilo = WS_CHILD | (c.visivel ? WS_VISIBLE : 0) | (c.habilitado ? 0 : WS_DISABLED) |
                   (c.foco ? WS_TABSTOP : 0);
    DWORD estendido = 0;
    int altura = c.altura;
    switch (c.tipo) {
      case Tipo::Rotulo:
      case Tipo::Texto:
        estilo |= SS_LEFT | SS_NOPREFIX;
        break;
      case Tipo::Moldura:
        estilo |= SS_ETCHEDFRAME;
        break;
      case Tipo::Lista:
        classe = WC_COMBOBOXW;
        estilo |= CBS_DROPDOWNLIST | WS_VSCROLL;
        altura = c.altura + 8 * 19;  // the list that drops down, eight ports at a time
        break;
      case Tipo::Edicao:
        classe = WC_EDITW;
        estilo |= ES_AUTOHSCROLL;
        estendido = WS_EX_CLIENTEDGE;
        break;
      case Tipo::Botao:
        classe = WC_BUTTONW;
        estilo |= BS_PUSHBUTTON;
        break;
      case Tipo::Progresso:
        classe = PROGRESS_CLASSW;
        estilo |= PBS_SMOOTH;
        break;
      case Tipo::Imagem:
        classe = ClasseImagem;
        break;
    }
    HWND h = ::CreateWindowExW(
        estendido, classe, Largo(c.texto).c_str(), estilo, Escala(c.x), Escala(c.y),
        Escala(c.largura), Escala(altura), janela_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdPrimeiroControle + i)), instancia_, nullptr);
    controles_.push_back(h);
    if (c.fontePx > 0)
      ::SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(FonteDe(c.fontePx, c.face)), FALSE);
    if (c.tipo == Tipo::Rotulo) AjustaAoTexto(h);
    if (c.tipo == Tipo::Lista) {
      // The closed box 27 pixels high, its items 19.
      ::SendMessageW(h, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Escala(c.altura - 6));
      ::SendMessageW(h, CB_SETITEMHEIGHT, 0, Escala(19));
    }
    if (c.tipo == Tipo::Progresso) {
      ::SendMessageW(h, PBM_SETRANGE32, 0, 100);
      ::SendMessageW(h, PBM_SETSTEP, 2, 0);
    }
    if (c.tipo == Tipo::Imagem) {
      const Figura* f = c.figura == FiguraLogo       ? &logo_
                        : c.figura == FiguraAmarela  ? &amarela_
                        : c.figura == FiguraVermelha ? &vermelha_
                        : c.figura == FiguraVerde    ? &verde_
                                                     : &cinza_;
      DefineFigura(h, f, c.proporcional ? Ajuste::Proporcional : Ajuste::Esticada);
    }
  }
}

void TfmMain::AjustaAoTexto(HWND controle) {
  // A label is as wide and as high as its text, from its left edge; it never wraps.
  const std::wstring texto = TextoDe(controle);
  HDC dc = ::GetDC(controle);
  const HGDIOBJ antes =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(controle, WM_GETFONT, 0, 0)));
  SIZE medida{};
  ::GetTextExtentPoint32W(dc, texto.c_str(), static_cast<int>(texto.size()), &medida);
  TEXTMETRICW metricas{};
  ::GetTextMetricsW(dc, &metricas);
  ::SelectObject(dc, antes);
  ::ReleaseDC(controle, dc);
  ::SetWindowPos(controle, nullptr, 0, 0, medida.cx, metricas.tmHeight,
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
  RelataControles();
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
      const ControleLayout& c = LayoutDe(reinterpret_cast<HWND>(l));
      ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
      ::SetTextColor(dc, c.azul ? Azul : ::GetSysColor(COLOR_WINDOWTEXT));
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
    case WM_DESTROY:
      // FormDestroy, while every control still exists.
      if (controlador_) controlador_->FormDestroy();
      relatorio_.Linha("fim");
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
  if (i >= std::size(Layout) || !controlador_) return;
  const std::optional<Controle> c = Layout[i].controle;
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

HWND TfmMain::Controle_(Controle controle) const {
  for (std::size_t i = 0; i < std::size(Layout); ++i)
    if (Layout[i].controle == controle) return controles_[i];
  return nullptr;
}

const ControleLayout& TfmMain::LayoutDe(HWND controle) const {
  const auto it = std::find(controles_.begin(), controles_.end(), controle);
  return Layout[it == controles_.end() ? 0 : static_cast<std::size_t>(it - controles_.begin())];
}

void TfmMain::DefineTexto(Controle controle, std::string_view texto) {
  HWND h = Controle_(controle);
  const ControleLayout& c = LayoutDe(h);
  ::SetWindowTextW(h, Largo(texto).c_str());
  if (c.tipo == Tipo::Rotulo) AjustaAoTexto(h);
  // A label that grows or shrinks leaves the area it left behind to the window to clear.
  ::InvalidateRect(janela_, nullptr, TRUE);
  relatorio_.Linha("texto " + std::string(c.nome) + " " + std::string(texto));
}

void TfmMain::DefineVisivel(Controle controle, bool visivel) {
  HWND h = Controle_(controle);
  ::ShowWindow(h, visivel ? SW_SHOW : SW_HIDE);
  if (controle != Controle::Led)  // the lamp blinks every 500 ms: not worth a line each time
    relatorio_.Linha("visivel " + std::string(LayoutDe(h).nome) + (visivel ? " 1" : " 0"));
}

void TfmMain::DefineHabilitado(Controle controle, bool habilitado) {
  HWND h = Controle_(controle);
  ::EnableWindow(h, habilitado ? TRUE : FALSE);
  relatorio_.Linha("habilitado " + std::string(LayoutDe(h).nome) + (habilitado ? " 1" : " 0"));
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
  for (const std::string& porta : portas) relatorio_.Linha("porta " + porta);
}

void TfmMain::DefineMaximoProgresso(int maximo) {
  ::SendMessageW(Controle_(Controle::ProgressBar), PBM_SETRANGE32, 0, maximo);
  relatorio_.Linha("progresso maximo " + std::to_string(maximo));
}

void TfmMain::DefinePosicaoProgresso(int posicao) {
  ::SendMessageW(Controle_(Controle::ProgressBar), PBM_SETPOS, static_cast<WPARAM>(posicao), 0);
}

void TfmMain::AcendeLampadaVerde() {
  DefineFigura(Controle_(Controle::Led), &verde_, Ajuste::Esticada);
  relatorio_.Linha("lampada verde");
}

RespostaCaixa TfmMain::MostraCaixa(const Caixa& caixa) {
  UINT tipo = MB_OK;
  switch (caixa.Icone) {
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
  if (caixa.Botoes == BotoesCaixa::SimNao) tipo |= MB_YESNO;  // MB_OK is no bit
  relatorio_.Linha("caixa " + caixa.Titulo + " " + NomeIcone(caixa.Icone) + " " + caixa.Texto);
  if (relatorio_.Ativo()) ::SetTimer(nullptr, 0, 50, RelataBotoes);
  // Owned by the window (none before it exists on screen): modal over it.
  HWND dona = janela_ && ::IsWindowVisible(janela_) ? janela_ : nullptr;
  const int resposta = ::MessageBoxW(dona, Largo(caixa.Texto).c_str(), Largo(caixa.Titulo).c_str(),
                                     tipo | (dona ? MB_APPLMODAL : MB_TASKMODAL));
  if (caixa.Botoes == BotoesCaixa::Ok) return RespostaCaixa::Ok;
  return resposta == IDYES ? RespostaCaixa::Sim : RespostaCaixa::Nao;
}

void TfmMain::RemoveBotaoFechar() {
  // The system menu and the close box go in place: the window is not made anew.
  const LONG_PTR estilo = ::GetWindowLongPtrW(janela_, GWL_STYLE);
  ::SetWindowLongPtrW(janela_, GWL_STYLE, estilo & ~static_cast<LONG_PTR>(WS_SYSMENU));
  ::SetWindowPos(janela_, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  relatorio_.Linha("sem fechar");
}

void TfmMain::EncerraAplicacao() {
  relatorio_.Linha("encerra");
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

void TfmMain::RelataControles() const {
  if (!relatorio_.Ativo()) return;
  RECT cliente;
  ::GetClientRect(janela_, &cliente);
  POINT origem{0, 0};
  ::ClientToScreen(janela_, &origem);
  relatorio_.Linha("janela " + std::to_string(origem.x) + " " + std::to_string(origem.y) + " " +
                   std::to_string(cliente.right) + " " + std::to_string(cliente.bottom));
  for (std::size_t i = 0; i < controles_.size(); ++i) {
    RECT r;
    ::GetWindowRect(controles_[i], &r);
    relatorio_.Linha("controle " + std::string(Layout[i].nome) + " " + std::to_string(r.left) +
                     " " + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + " " +
                     std::to_string(r.bottom - r.top));
  }
  relatorio_.Linha("pronta");
}

}  // namespace zq417::win32
