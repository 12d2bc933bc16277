// The port watcher on Windows: the registry's serial device map, whose values the serial drivers
// write as ports come and go. The system's device-change broadcast is not used: Wine never sends
// it, and the registry says the same thing everywhere.
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "MapaSerialWin32.h"
#include "VigiaPortas.h"

namespace zq417 {

namespace {

// A system with no serial port at all has no map key: its parent is watched until the key is made.
// With neither key to watch, they are looked for again this often (milliseconds).
constexpr DWORD IntervaloProcuraChave = 1000;

class VigiaPortasWin32 final : public VigiaPortas {
 public:
  // Returns once the watch is armed: whatever the owner reads of the map afterwards, a change
  // after it is told.
  VigiaPortasWin32(HANDLE mudou, HANDLE parar, Aviso aviso, Relogio& relogio)
      : mudou_(mudou), parar_(parar), aviso_(std::move(aviso)), relogio_(relogio) {
    fio_ = std::thread([this] { Corpo(); });
    std::unique_lock trava(mutex_);
    armou_.wait(trava, [this] { return primeiraVez_; });
  }
  ~VigiaPortasWin32() override {
    ::SetEvent(parar_);
    fio_.join();
    ::CloseHandle(mudou_);
    ::CloseHandle(parar_);
  }

 private:
  // The watch is armed, and armed again after each signal, on this thread, which lives as long as
  // the watch: the system drops a registry watch when the thread that armed it ends.
  void Corpo() {
    bool avisar = false;
    bool primeira = true;
    for (;;) {
      const bool estavaNoMapa = NoMapa();
      const bool armada = Arma();
      // The key itself made or deleted is a change of the map too.
      if (!primeira && NoMapa() != estavaNoMapa) avisar = true;
      if (primeira) {
        std::lock_guard trava(mutex_);
        primeiraVez_ = true;
        armou_.notify_all();
      }
      primeira = false;
      // Told once armed again: a change from now on signals the next round.
      if (avisar) {
        avisar = false;
        aviso_();
      }
      HANDLE eventos[2] = {parar_, mudou_};
      const DWORD r = armada ? ::WaitForMultipleObjects(2, eventos, FALSE, INFINITE)
                             : ::WaitForSingleObject(parar_, IntervaloProcuraChave);
      if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) break;
      if (r == WAIT_OBJECT_0 + 1) {
        relogio_.Pausa(tempos::AssentamentoPortas);  // the rest of the burst
        avisar = true;
      }
    }
    Fecha();
  }

  bool NoMapa() const { return chave_ != nullptr && !naPai_; }

  // Opens the map's key, or its parent while it is missing, and arms the watch on it. False when
  // neither can be watched now.
  bool Arma() {
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
      Abre();
      if (!chave_) return false;
      if (::RegNotifyChangeKeyValue(chave_, FALSE,
                                    REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, mudou_,
                                    TRUE) == ERROR_SUCCESS)
        return true;
      // ERROR_KEY_DELETED: the key went away under the watch. Opened anew, or its parent.
      Fecha();
    }
    return false;
  }

  void Abre() {
    if (NoMapa()) return;
    HKEY mapa = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, ChaveMapaSerial, 0, KEY_NOTIFY | KEY_READ, &mapa) ==
        ERROR_SUCCESS) {
      Fecha();
      chave_ = mapa;
      naPai_ = false;
      return;
    }
    if (chave_) return;  // already on the parent
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, ChavePaiMapaSerial, 0, KEY_NOTIFY, &chave_) ==
        ERROR_SUCCESS)
      naPai_ = true;
    else
      chave_ = nullptr;
  }

  void Fecha() {
    if (chave_) ::RegCloseKey(chave_);
    chave_ = nullptr;
    naPai_ = false;
  }

  HANDLE mudou_;  // auto-reset: signalled by the registry
  HANDLE parar_;  // manual-reset: set once, by the destructor
  Aviso aviso_;
  Relogio& relogio_;
  HKEY chave_ = nullptr;  // the thread's alone
  bool naPai_ = false;
  std::mutex mutex_;
  std::condition_variable armou_;
  bool primeiraVez_ = false;  // guarded by mutex_: the first arming is done
  std::thread fio_;
};

}  // namespace

std::unique_ptr<VigiaPortas> VigiaPortasDoSistema(VigiaPortas::Aviso aviso, Relogio& relogio,
                                                  std::string* motivo) {
  HANDLE mudou = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE parar = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!mudou || !parar) {
    if (motivo) *motivo = std::system_category().message(static_cast<int>(::GetLastError()));
    if (mudou) ::CloseHandle(mudou);
    if (parar) ::CloseHandle(parar);
    return nullptr;
  }
  try {
    return std::make_unique<VigiaPortasWin32>(mudou, parar, std::move(aviso), relogio);
  } catch (const std::system_error& e) {
    ::CloseHandle(mudou);
    ::CloseHandle(parar);
    if (motivo) *motivo = e.what();
    return nullptr;
  }
}

}  // namespace zq417
