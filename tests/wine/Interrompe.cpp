// Starts a program on its own console and sends that console Ctrl-C once a file holds a text:
// zq417.exe told to stop mid-update, under Wine, where a Linux process cannot reach a Windows
// console's programs. The file is the emulator's log, which names each packet as it comes.
//
//   interrompe ARQUIVO TEXTO PROGRAMA [ARGUMENTO...]
//
// Ends with the program's exit code; 70 when the program would not start.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Ctrl-C reaches every program of the console, this one too: it only waits for the program.
BOOL WINAPI Espera(DWORD) {
  return TRUE;
}

bool Contem(const std::filesystem::path& arquivo, const std::string& texto) {
  std::ifstream entrada(arquivo, std::ios::binary);
  const std::string conteudo{std::istreambuf_iterator<char>(entrada),
                             std::istreambuf_iterator<char>()};
  return conteudo.find(texto) != std::string::npos;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 64;
  std::string texto;
  for (const wchar_t* c = argv[2]; *c != L'\0'; ++c) texto += static_cast<char>(*c);  // ASCII
  std::wstring linha;
  for (int i = 3; i < argc; ++i) linha += L"\"" + std::wstring(argv[i]) + L"\" ";
  ::SetConsoleCtrlHandler(Espera, TRUE);
  STARTUPINFOW inicio{};
  inicio.cb = sizeof inicio;
  PROCESS_INFORMATION processo{};
  if (!::CreateProcessW(nullptr, linha.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &inicio,
                        &processo))
    return 70;
  while (::WaitForSingleObject(processo.hProcess, 50) == WAIT_TIMEOUT) {
    if (!Contem(argv[1], texto)) continue;
    ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    break;
  }
  ::WaitForSingleObject(processo.hProcess, INFINITE);
  DWORD codigo = 70;
  ::GetExitCodeProcess(processo.hProcess, &codigo);
  return static_cast<int>(codigo);
}
