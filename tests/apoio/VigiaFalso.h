// A port watcher the test drives: each Avisa is a change of the map told as the system's watcher
// tells it, from a thread of its own.
#pragma once

#include <gtest/gtest.h>

#include <thread>

#include "link/VigiaPortas.h"

namespace zq417::teste {

class VigiaFalso {
 public:
  // What the window's controller makes its watcher with.
  CriaVigiaPortas Fabrica() {
    return [this](VigiaPortas::Aviso aviso, Relogio&, std::string*) {
      aviso_ = std::move(aviso);
      ++criados;
      return std::make_unique<Vigia>(*this);
    };
  }
  // The map changed: the notice comes from another thread, as the real one's does.
  void Avisa() {
    ASSERT_TRUE(vivo) << "a notice after the watch stopped";
    std::thread([this] { aviso_(); }).join();
  }

  int criados = 0;
  bool vivo = false;

 private:
  struct Vigia final : VigiaPortas {
    explicit Vigia(VigiaFalso& f) : f_(f) { f_.vivo = true; }
    ~Vigia() override { f_.vivo = false; }
    VigiaFalso& f_;
  };
  VigiaPortas::Aviso aviso_;
};

}  // namespace zq417::teste
