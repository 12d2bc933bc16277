// Threads are started through one seam, so that a thread the system refuses can be tried in tests.
#pragma once

#include <functional>
#include <thread>

namespace zq417 {

// Starts `corpo` on a new thread. Throws std::system_error when the system cannot create one.
using CriaFio = std::function<std::thread(std::function<void()> corpo)>;

inline std::thread CriaFioDoSistema(std::function<void()> corpo) {
  return std::thread(std::move(corpo));
}

}  // namespace zq417
