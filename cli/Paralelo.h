// Runs the same work for many printers on a bounded number of threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

#include "common/Fios.h"

namespace zq417::cli {

// Runs fn(0) .. fn(n-1) on at most `jobs` threads; one item's failure never stops another. When
// the system refuses a thread, the threads already started share the work; when it refuses the
// first, the calling thread does it all. Returns how many threads ran the work.
template <typename F>
std::size_t ParaCada(std::size_t n, int jobs, F fn, const CriaFio& criaFio = CriaFioDoSistema) {
  std::atomic<std::size_t> proximo{0};
  const auto trabalha = [&] {
    for (std::size_t i; (i = proximo++) < n;) fn(i);
  };
  const std::size_t quantos = std::min<std::size_t>(n, static_cast<std::size_t>(std::max(1, jobs)));
  std::vector<std::thread> fios;
  fios.reserve(quantos);
  for (std::size_t t = 0; t < quantos; ++t) {
    try {
      fios.push_back(criaFio(trabalha));
    } catch (const std::system_error&) {
      break;
    }
  }
  if (fios.empty()) {
    trabalha();
    return n > 0 ? 1 : 0;
  }
  for (auto& f : fios) f.join();
  return fios.size();
}

}  // namespace zq417::cli
