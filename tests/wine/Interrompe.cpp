// Starts a program on its own console and sends that console Ctrl-C once the program has said a
// text on its standard error: zq417.exe told to stop mid-update, under Wine, where a Linux process
// cannot reach a Windows console's programs. The program's standard output goes to the file
// SAIDA, its standard error through a pipe, looked at, to the file ERROS: the console would wrap
// their long lines.
//
//   interrompe TEXTO SAIDA ERROS PROGRAMA [ARGUMENTO...]
//
// Ends with the program's exit code; 70 when the program would not start.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Ctrl-C reaches every program of the console, this one too: it only waits for the program.
BOOL WINAPI Espera(DWORD) {
  return TRUE;
}

// What would not start, and the system's error number, on standard error.
int Falha(const char* onde) {
  std::fprintf(stderr, "interrompe: %s: %lu\n", onde, ::GetLastError());
  return 70;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) return 64;
  std::string texto;
  for (const wchar_t* c = argv[1]; *c != L'\0'; ++c) texto += static_cast<char>(*c);  // ASCII
  std::wstring linha;
  for (int i = 4; i < argc; ++i) linha += L"\"" + std::wstring(argv[i]) + L"\" ";
  ::SetConsoleCtrlHandler(Espera, TRUE);

  SECURITY_ATTRIBUTES herdavel{sizeof herdavel, nullptr, TRUE};
  const auto cria = [&](const wchar_t* caminho, SECURITY_ATTRIBUTES* atributos) {
    return ::CreateFileW(caminho, GENERIC_WRITE, FILE_SHARE_READ, atributos, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE saida = cria(argv[2], &herdavel);
  const HANDLE erro = cria(argv[3], nullptr);
  HANDLE leitura = nullptr, escrita = nullptr;
  if (saida == INVALID_HANDLE_VALUE || erro == INVALID_HANDLE_VALUE ||
      !::CreatePipe(&leitura, &escrita, &herdavel, 0))
    return Falha("files");
  ::SetHandleInformation(leitura, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW inicio{};
  inicio.cb = sizeof inicio;
  inicio.dwFlags = STARTF_USESTDHANDLES;
  inicio.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  inicio.hStdOutput = saida;
  inicio.hStdError = escrita;
  PROCESS_INFORMATION processo{};
  if (!::CreateProcessW(nullptr, linha.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &inicio,
                        &processo))
    return Falha("CreateProcess");
  ::CloseHandle(escrita);  // the program holds it now
  ::CloseHandle(saida);
  // Read while the program runs, not until the pipe ends: a process the program starts (Wine's
  // desktop, for a window) may hold the pipe's other end for longer.
  std::string visto;
  bool enviado = false;
  const auto le = [&] {
    char bloco[4096];
    DWORD disponivel = 0, lidos = 0, escritos = 0;
    while (::PeekNamedPipe(leitura, nullptr, 0, nullptr, &disponivel, nullptr) && disponivel > 0 &&
           ::ReadFile(leitura, bloco, sizeof bloco, &lidos, nullptr) && lidos > 0) {
      ::WriteFile(erro, bloco, lidos, &escritos, nullptr);
      if (enviado) continue;
      visto.append(bloco, lidos);
      if (visto.find(texto) == std::string::npos) continue;
      ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
      enviado = true;
    }
  };
  while (::WaitForSingleObject(processo.hProcess, 50) == WAIT_TIMEOUT) le();
  le();
  ::CloseHandle(erro);
  DWORD codigo = 70;
  ::GetExitCodeProcess(processo.hProcess, &codigo);
  return static_cast<int>(codigo);
}
