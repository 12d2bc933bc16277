// The port watcher on Linux over a device folder of the test's own: every entry of a port's name
// made, removed or renamed is told; the folder's other entries are not.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "link/VigiaPortasLinux.h"
#include "tests/apoio/Ambiente.h"
#include "tests/apoio/RelogioFalso.h"

namespace zq417 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class VigiaLinux : public ::testing::Test {
 protected:
  void SetUp() override { pasta_ = teste::PastaDoTeste("zq417-vigia"); }
  void TearDown() override {
    vigia_.reset();
    fs::remove_all(pasta_);
  }

  void Inicia() {
    std::string motivo;
    vigia_ = VigiaPastaDispositivos(
        pasta_.string(),
        [this] {
          std::lock_guard trava(mutex_);
          ++avisos_;
          chegou_.notify_all();
        },
        relogio_, &motivo);
    ASSERT_TRUE(vigia_) << motivo;
  }
  // Waits for the n-th notice; false when it does not come (a hang guard, not a speed limit).
  bool EsperaAvisos(int n) {
    std::unique_lock trava(mutex_);
    return chegou_.wait_for(trava, 20s, [&] { return avisos_ >= n; });
  }
  int Avisos() {
    std::lock_guard trava(mutex_);
    return avisos_;
  }
  void Arquivo(const std::string& nome) { std::ofstream(pasta_ / nome).put('\n'); }

  fs::path pasta_;
  teste::RelogioFalso relogio_;  // written by the watcher before each notice, read after it
  std::mutex mutex_;
  std::condition_variable chegou_;
  int avisos_ = 0;
  std::unique_ptr<VigiaPortas> vigia_;
};

TEST_F(VigiaLinux, CadaPortaQueApareceOuSomeEAvisada) {
  fs::create_directory(pasta_ / "longe");
  Inicia();
  const struct {
    const char* nome;
    std::function<void()> muda;
  } passos[] = {
      {"link da udev criado", [&] { fs::create_symlink("/dev/null", pasta_ / "zq4170"); }},
      {"link removido", [&] { fs::remove(pasta_ / "zq4170"); }},
      {"nó criado", [&] { Arquivo("ttyACM0"); }},
      {"nó renomeado", [&] { fs::rename(pasta_ / "ttyACM0", pasta_ / "ttyACM1"); }},
      {"nó levado para outra pasta", [&] { fs::rename(pasta_ / "ttyACM1", pasta_ / "longe/x"); }},
      {"link de dispositivo USB serial",
       [&] { fs::create_symlink("/dev/null", pasta_ / "ttyUSB3"); }},
  };
  int esperados = 0;
  for (const auto& p : passos) {
    SCOPED_TRACE(p.nome);
    // The folder's other entries come and go all the time: none of them is a notice. Given a
    // moment, a watcher that told them would be caught at this step's count.
    Arquivo("ttyS" + std::to_string(esperados));
    Arquivo("console" + std::to_string(esperados));
    fs::create_symlink("/dev/null", pasta_ / ("tty" + std::to_string(esperados)));
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(Avisos(), esperados);
    p.muda();
    ASSERT_TRUE(EsperaAvisos(++esperados));
  }
  // One settling pause before each notice, through the clock.
  EXPECT_EQ(relogio_.pausas, std::vector<long>(std::size(passos), 250));
}

TEST_F(VigiaLinux, PastaQueNaoExisteNaoEVigiada) {
  std::string motivo;
  const auto vigia = VigiaPastaDispositivos((pasta_ / "nada").string(), [] {}, relogio_, &motivo);
  EXPECT_FALSE(vigia);
  EXPECT_NE(motivo.find((pasta_ / "nada").string()), std::string::npos) << motivo;
}

}  // namespace
}  // namespace zq417
