// Small owners for the window's GDI objects, so that none leaks: each deletes its object when it
// goes, and is moved, never copied.
#pragma once

#include <windows.h>

#include <utility>

namespace zq417::win32 {

template <typename H>
class ObjetoGdi {
 public:
  ObjetoGdi() = default;
  explicit ObjetoGdi(H h) : h_(h) {}
  ~ObjetoGdi() {
    if (h_) ::DeleteObject(h_);
  }
  ObjetoGdi(ObjetoGdi&& outro) noexcept : h_(std::exchange(outro.h_, nullptr)) {}
  ObjetoGdi& operator=(ObjetoGdi&& outro) noexcept {
    if (this != &outro) {
      if (h_) ::DeleteObject(h_);
      h_ = std::exchange(outro.h_, nullptr);
    }
    return *this;
  }
  ObjetoGdi(const ObjetoGdi&) = delete;
  ObjetoGdi& operator=(const ObjetoGdi&) = delete;

  H get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  H h_ = nullptr;
};

using Fonte = ObjetoGdi<HFONT>;
using Bitmap = ObjetoGdi<HBITMAP>;
using Pincel = ObjetoGdi<HBRUSH>;

}  // namespace zq417::win32
