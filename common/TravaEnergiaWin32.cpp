// The lock on Windows: the execution state that keeps the system from sleeping
// (SetThreadExecutionState with ES_CONTINUOUS | ES_SYSTEM_REQUIRED), set while a printer waits for
// its image and cleared after; and a hidden window that answers "no" when the session is to end
// (shutdown, restart, sign-out), with its reason in Windows' list. A console program that loads
// user32 hears of the session's end only through a window: Windows sends it no console event for
// it. The execution state belongs to the thread that sets it and lasts until that thread clears it
// or ends, and a window's messages come to the thread that made it, so one thread of the lock's
// own sets the state, makes the window and serves it, and clears both, whichever threads take and
// release the lock.
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "TravaEnergia.h"

namespace zq417 {

namespace {

// What Windows lists beside the program when the user shuts down.
constexpr const wchar_t* MotivoFimDaSessao =
    L"Atualização de firmware em andamento: não desligue o computador.";

LRESULT CALLBACK JanelaDaTrava(HWND janela, UINT mensagem, WPARAM w, LPARAM l) {
  switch (mensagem) {
    case WM_QUERYENDSESSION:
      return FALSE;  // a printer waits for its image
    case WM_ENDSESSION:
      return 0;
    default:
      return ::DefWindowProcW(janela, mensagem, w, l);
  }
}

const wchar_t* ClasseDaJanela() {
  static const ATOM classe = [] {
    WNDCLASSW c{};
    c.lpfnWndProc = JanelaDaTrava;
    c.hInstance = ::GetModuleHandleW(nullptr);
    c.lpszClassName = L"ZQ417TravaEnergia";
    return ::RegisterClassW(&c);
  }();
  return classe != 0 ? L"ZQ417TravaEnergia" : nullptr;
}

class TravaExecucao final : public TravaEnergia {
 public:
  ~TravaExecucao() override { Solta(); }

  bool Toma(std::string* motivo) override {
    std::unique_lock trava(mutex_);
    if (fio_.joinable()) return true;
    estado_ = Estado::Pedida;
    try {
      fio_ = std::thread([this] { Segura(); });
    } catch (const std::system_error& e) {
      if (motivo) *motivo = e.what();
      return false;
    }
    // Held before the printer hears anything of an update.
    mudou_.wait(trava, [this] { return estado_ != Estado::Pedida; });
    if (estado_ == Estado::Segura) return true;
    if (motivo) *motivo = "SetThreadExecutionState recusado";
    trava.unlock();
    Solta();
    return false;
  }

  void Solta() override {
    std::thread fio;
    {
      std::lock_guard trava(mutex_);
      if (!fio_.joinable()) return;
      // The thread's queue exists: Toma waited for it.
      ::PostThreadMessageW(idFio_, WM_QUIT, 0, 0);
      fio = std::move(fio_);
    }
    fio.join();
  }

 private:
  enum class Estado { Pedida, Segura, Recusada };

  // On the lock's own thread, from Toma to Solta.
  void Segura() {
    const bool segura = ::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
    // Never shown. Where no window can be made (no display under Wine), the state still holds.
    HWND janela = nullptr;
    if (const wchar_t* classe = ClasseDaJanela())
      janela = ::CreateWindowExW(0, classe, L"ZQ417", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr);
    // A system without the list (Wine: error 120) only lacks the words.
    if (janela) ::ShutdownBlockReasonCreate(janela, MotivoFimDaSessao);
    MSG mensagem;
    ::PeekMessageW(&mensagem, nullptr, 0, 0, PM_NOREMOVE);  // the queue, for Solta's WM_QUIT
    {
      std::lock_guard trava(mutex_);
      idFio_ = ::GetCurrentThreadId();
      estado_ = segura ? Estado::Segura : Estado::Recusada;
      mudou_.notify_all();
    }
    while (::GetMessageW(&mensagem, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&mensagem);
      ::DispatchMessageW(&mensagem);
    }
    if (janela) {
      ::ShutdownBlockReasonDestroy(janela);
      ::DestroyWindow(janela);
    }
    if (segura) ::SetThreadExecutionState(ES_CONTINUOUS);
  }

  std::mutex mutex_;
  std::condition_variable mudou_;
  Estado estado_ = Estado::Recusada;
  DWORD idFio_ = 0;
  std::thread fio_;
};

}  // namespace

std::unique_ptr<TravaEnergia> TravaEnergiaDoSistema() {
  return std::make_unique<TravaExecucao>();
}

}  // namespace zq417
