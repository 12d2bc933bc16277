// Windows serial ports: the virtual COM port the printer's USB driver makes, on one synchronous
// handle.
#include <windows.h>

#include <string>

#include "LeituraSerial.h"
#include "PortaSerial.h"
#include "common/TextoWin32.h"

namespace zq417 {

namespace {

// Read time-outs. A read of up to 64 bytes returns at once with the bytes already waiting, or as
// soon as the line stays quiet for the interval after the first byte; with no byte at all it
// returns empty after LeituraSerial. So a reply ends at the first 30 ms without a byte and each
// read costs no more than the bytes take to arrive.
// The interval time-out of 1 ms is ours: left as the port had it, a port with none configured
// would make every read wait its whole 30 ms even when bytes are waiting, and each reply would
// cost a second 30 ms.
constexpr DWORD IntervaloLeituraMs = 1;

static_assert(ErroTempoEsgotadoLeitura == ERROR_SEM_TIMEOUT);

class PortaSerialWin32 final : public PortaSerial {
 public:
  explicit PortaSerialWin32(HANDLE h) : h_(h) {}
  ~PortaSerialWin32() override { ::CloseHandle(h_); }

  int Le(std::uint8_t* destino, int n) override {
    DWORD lidos = 0;
    const bool ok = ::ReadFile(h_, destino, static_cast<DWORD>(n), &lidos, nullptr) != 0;
    const DWORD erro = ok ? ERROR_SUCCESS : ::GetLastError();
    return ResultadoLeitura(ok, lidos, erro, [this] {
      DWORD erros = 0;
      return ::ClearCommError(h_, &erros, nullptr) != 0;
    });
  }

  int Escreve(const std::uint8_t* dados, int n) override {
    DWORD escritos = 0;
    if (!::WriteFile(h_, dados, static_cast<DWORD>(n), &escritos, nullptr))
      return escritos > 0 ? static_cast<int>(escritos) : -1;
    return static_cast<int>(escritos);  // the write time-out took what the driver could
  }

  bool Limpa() override { return ::PurgeComm(h_, PURGE_RXCLEAR | PURGE_TXCLEAR) != 0; }

  bool DefineRTS(bool ligado) override {
    return ::EscapeCommFunction(h_, ligado ? SETRTS : CLRRTS) != 0;
  }

 private:
  HANDLE h_;
};

}  // namespace

std::unique_ptr<PortaSerial> AbrePortaSerial(const std::string& caminho, std::uint32_t baud,
                                             std::string* erro) {
  // Read and write, no sharing (a port another program holds is refused), the port must exist,
  // no overlapped I/O: every call below is synchronous.
  const HANDLE h = ::CreateFileW(Largo(caminho).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD codigo = ::GetLastError();
    if (erro) {
      // Why, in the user's words: a port held by another program is refused access.
      if (codigo == ERROR_FILE_NOT_FOUND || codigo == ERROR_PATH_NOT_FOUND)
        *erro = "a porta não existe (" + TextoDoErro(codigo) + ")";
      else if (codigo == ERROR_ACCESS_DENIED || codigo == ERROR_SHARING_VIOLATION)
        *erro = "a porta está em uso por outro programa (" + TextoDoErro(codigo) + ")";
      else
        *erro = TextoDoErro(codigo);
    }
    return nullptr;
  }
  auto porta = std::make_unique<PortaSerialWin32>(h);  // closes the handle on every way out

  // What the driver refuses below is not fatal: the port stays open.
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  ::GetCommState(h, &dcb);  // the characters and flags not set here keep the port's values
  dcb.BaudRate = baud;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = 1;
  dcb.fParity = 0;
  dcb.fOutxCtsFlow = 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = 0;
  dcb.fTXContinueOnXoff = 0;
  dcb.fOutX = 0;
  dcb.fInX = 0;
  dcb.fNull = 0;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fAbortOnError = 0;
  dcb.XonLim = 0;
  dcb.XoffLim = 0;
  ::SetCommState(h, &dcb);

  COMMTIMEOUTS limites{};
  ::GetCommTimeouts(h, &limites);
  limites.ReadIntervalTimeout = IntervaloLeituraMs;
  limites.ReadTotalTimeoutMultiplier = 0;
  limites.ReadTotalTimeoutConstant = static_cast<DWORD>(tempos::LeituraSerial.count());
  limites.WriteTotalTimeoutMultiplier = static_cast<DWORD>(tempos::EscritaSerialPorByte.count());
  limites.WriteTotalTimeoutConstant = static_cast<DWORD>(tempos::EscritaSerialFixa.count());
  ::SetCommTimeouts(h, &limites);

  ::SetupComm(h, 1024, 2048);
  return porta;
}

}  // namespace zq417
