// The updater's window on the Win32 API: builds its standard controls from the layout's rows,
// forwards their events to the window controller, and carries out what the controller asks.
// It decides nothing.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Figuras.h"
#include "Gdi.h"
#include "controller/ControladorJanela.h"
#include "controller/FilaDaJanela.h"
#include "controller/LayoutJanela.h"
#include "controller/VisaoJanela.h"

namespace zq417::win32 {

class TfmMain final : public VisaoJanela {
 public:
  // Creates the window (hidden) and its controls, then runs the controller's start-up: a box
  // about a port that cannot be opened is shown before the window is.
  TfmMain(HINSTANCE instancia, AmbienteJanela ambiente);
  ~TfmMain() override;  // destroys the window: FormDestroy
  TfmMain(const TfmMain&) = delete;
  TfmMain& operator=(const TfmMain&) = delete;

  // Centred on the screen the first time, and shown.
  void Mostra();
  // The message loop, until the application ends.
  int Roda();

  HWND Janela() const { return janela_; }

  // The view.
  void DefineTexto(Controle controle, std::string_view texto) override;
  void DefineVisivel(Controle controle, bool visivel) override;
  void DefineHabilitado(Controle controle, bool habilitado) override;
  void ListaPortas(const std::vector<std::string>& portas, int selecionada) override;
  void DefineMaximoProgresso(int maximo) override;
  void DefinePosicaoProgresso(int posicao) override;
  void AcendeLampadaVerde() override;
  RespostaCaixa MostraCaixa(const Caixa& caixa) override;
  void RemoveBotaoFechar() override;
  void BloqueiaFimDaSessao(std::string_view motivo) override;
  void LiberaFimDaSessao() override;
  void EncerraAplicacao() override;
  void NoFioDaJanela(std::function<void()> funcao, std::chrono::milliseconds atraso) override;

 private:
  static LRESULT CALLBACK Procedimento(HWND janela, UINT mensagem, WPARAM w, LPARAM l);
  LRESULT Trata(UINT mensagem, WPARAM w, LPARAM l);
  void CriaControles();
  // Places, sizes and fonts every control as its row says, at the window's dots per inch.
  void Dispoe();
  // The window at `dpi` dots per inch: its controls laid out again, and the window in the
  // rectangle the system suggests, or, with none, as large as the layout at its place.
  void AdotaDpi(int dpi, const RECT* sugerido);
  void Comando(int id, int notificacao);
  HWND Controle_(Controle controle) const { return controles_[static_cast<std::size_t>(controle)]; }
  const ControleLayout* LayoutDe(HWND controle) const;
  void AjustaAoTexto(HWND controle);
  int Escala(int pixels) const { return ::MulDiv(pixels, dpi_, 96); }
  const FiguraCarregada& FiguraDe(Figura figura) const {
    return figuras_[static_cast<std::size_t>(figura)];
  }
  void AtendeFila();

  HINSTANCE instancia_;
  HWND janela_ = nullptr;
  int dpi_ = 96;
  std::array<HWND, NumeroControles> controles_{};  // in the layout's order
  // The fonts the controls use now, by face, height and weight, made for dpi_.
  std::map<std::tuple<std::string_view, int, bool>, Fonte> fontes_;
  std::array<FiguraCarregada, NumeroFiguras> figuras_;  // by Figura; Nenhuma stays empty
  bool jaMostrada_ = false;

  // Functions posted from any thread, run when the window's message comes.
  FilaDaJanela fila_;
  // Delayed functions by their timer's id.
  std::map<UINT_PTR, std::function<void()>> temporizados_;
  UINT_PTR proximoTemporizador_ = 1;

  std::unique_ptr<ControladorJanela> controlador_;
};

}  // namespace zq417::win32
