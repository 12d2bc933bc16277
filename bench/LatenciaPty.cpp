// zq417-latencia: how long the updater takes from a printer port's appearance to the first query
// it sends the printer. It plays a printer that is plugged in: a pseudo-terminal of its own,
// linked at LINK, and, when asked, a command that makes the port known to the system (the
// registry's value under Wine). It answers nothing, and unplugs it again before the next time.
//   zq417-latencia LINK TIMES [APPEAR-COMMAND DISAPPEAR-COMMAND]
// Prints one time a line (milliseconds), then the median and the worst.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Relogio = std::chrono::steady_clock;

double Ms(Relogio::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "uso: zq417-latencia LINK VEZES [COMANDO-APARECE COMANDO-SOME]\n");
    return 64;
  }
  const std::string link = argv[1];
  const int vezes = std::atoi(argv[2]);
  const char* aparece = argc == 5 ? argv[3] : nullptr;
  const char* some = argc == 5 ? argv[4] : nullptr;
  std::vector<double> tempos, comandos;
  for (int i = 0; i < vezes; ++i) {
    const int mestre = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (mestre < 0 || ::grantpt(mestre) != 0 || ::unlockpt(mestre) != 0) return 1;
    const std::string escravo = ::ptsname(mestre);
    ::unlink(link.c_str());
    Relogio::time_point t0;
    if (aparece) {
      // The link first (the port's device), then the system is told: that is the appearance.
      if (::symlink(escravo.c_str(), link.c_str()) != 0) return 1;
      t0 = Relogio::now();
      if (std::system(aparece) != 0) return 1;
      comandos.push_back(Ms(Relogio::now() - t0));
    } else {
      t0 = Relogio::now();
      if (::symlink(escravo.c_str(), link.c_str()) != 0) return 1;
    }
    pollfd p{mestre, POLLIN, 0};
    const bool veio = ::poll(&p, 1, 10000) > 0;
    const double ms = Ms(Relogio::now() - t0);
    std::uint8_t buf[64];
    const ssize_t n = veio ? ::read(mestre, buf, sizeof buf) : 0;
    // The model query, 1B C3: anything else, or nothing, is not what is measured.
    if (n < 2 || buf[0] != 0x1B || buf[1] != 0xC3) {
      std::fprintf(stderr, "vez %d: nenhuma consulta de modelo em 10 s\n", i + 1);
      return 1;
    }
    tempos.push_back(ms);
    std::printf("%.0f\n", ms);
    std::fflush(stdout);
    // Unplugged: the link goes (and the system is told), the line hangs up.
    ::unlink(link.c_str());
    if (some && std::system(some) != 0) return 1;
    ::close(mestre);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  std::sort(tempos.begin(), tempos.end());
  std::printf("mediana %.0f máximo %.0f", tempos[tempos.size() / 2], tempos.back());
  if (!comandos.empty()) {
    std::sort(comandos.begin(), comandos.end());
    std::printf(" comando %.0f", comandos[comandos.size() / 2]);
  }
  std::printf("\n");
  return 0;
}
