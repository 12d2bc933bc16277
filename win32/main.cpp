// zq417-updater.exe: the updater's window on Windows.
#include <windows.h>

#include <objbase.h>

#include "TfmMain.h"
#include "common/TextoWin32.h"
#include "controller/TextosJanela.h"

int WINAPI wWinMain(HINSTANCE instancia, HINSTANCE, PWSTR, int) {
  using namespace zq417;
  // The pictures are decoded by the system's imaging component.
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  try {
    win32::TfmMain janela(instancia, AmbienteJanela{});
    janela.Mostra();
    janela.Roda();
  } catch (const std::exception& e) {
    // An error out of start-up or out of the message loop: reported, and the program ends.
    ::MessageBoxW(nullptr, Largo(e.what()).c_str(), Largo(TituloAplicacao).c_str(),
                  MB_ICONERROR | MB_OK);
  }
  ::CoUninitialize();
  return 0;
}
