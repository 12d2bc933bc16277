// The functions posted to a window's thread: any thread adds, the window's thread runs them in
// order when its wake-up message comes. The queue and its lock are ours, so a view's toolkit only
// carries an empty wake-up, never what a worker hands over.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace zq417 {

class FilaDaJanela {
 public:
  // Any thread. The caller then wakes the window's thread.
  void Acrescenta(std::function<void()> funcao) {
    std::lock_guard trava(mutex_);
    fila_.push_back(std::move(funcao));
  }
  // The window's thread: runs what is queued, one at a time, the lock released while each runs.
  void Atende() {
    for (;;) {
      std::unique_lock trava(mutex_);
      if (fila_.empty()) return;
      const std::function<void()> funcao = std::move(fila_.front());
      fila_.pop_front();
      trava.unlock();
      funcao();
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> fila_;
};

}  // namespace zq417
