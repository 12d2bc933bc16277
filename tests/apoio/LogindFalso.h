// A system bus of the test's own (dbus-daemon with a configuration of its own, on a socket in the
// test's folder) and, on it, a stand-in for logind (logind_falso.py) that logs every inhibitor
// lock taken and released. The machine's own system bus is never touched: the test points
// DBUS_SYSTEM_BUS_ADDRESS at this one.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "Processo.h"

namespace zq417::teste {

class LogindFalso {
 public:
  // The bus in `pasta`, named from now on by DBUS_SYSTEM_BUS_ADDRESS; with `comLogind`, logind's
  // stand-in on it.
  explicit LogindFalso(const std::filesystem::path& pasta, bool comLogind = true)
      : log_(pasta / "logind.json") {
    const auto config = pasta / "barramento.conf";
    std::ofstream(config) << R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=)" << (pasta / "system_bus_socket").string()
                          << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";
    barramento_ = std::make_unique<Processo>(std::vector<std::string>{
        "/usr/bin/dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address"});
    const auto endereco = barramento_->Linha(std::chrono::seconds(10));
    if (!endereco) {
      barramento_->Terminou();  // collects what it said
      throw std::runtime_error("dbus-daemon did not start: " + barramento_->Erros());
    }
    endereco_ = *endereco;
    if (const char* antes = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) antes_ = antes;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", endereco_.c_str(), 1);
    if (!comLogind) return;
    logind_ = std::make_unique<Processo>(std::vector<std::string>{
        "/usr/bin/python3", std::string(ZQ417_FONTE_DIR) + "/tests/apoio/logind_falso.py",
        log_.string()});
    if (logind_->Linha(std::chrono::seconds(20)) != "pronto") {
      logind_->Terminou();
      throw std::runtime_error("logind stand-in did not start: " + logind_->Erros());
    }
  }
  // The test and what it starts see the bus they saw before.
  ~LogindFalso() {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", antes_.c_str(), 1);
    logind_.reset();
    barramento_.reset();
  }
  LogindFalso(const LogindFalso&) = delete;
  LogindFalso& operator=(const LogindFalso&) = delete;

  // The bus, which DBUS_SYSTEM_BUS_ADDRESS names while this lives.
  const std::string& Endereco() const { return endereco_; }

  // Every lock taken ("inhibit", with what, who, why and mode) and released ("released"), in
  // order, each with the number of its lock.
  nlohmann::json Eventos() const {
    std::ifstream arquivo(log_);
    const auto eventos = nlohmann::json::parse(arquivo, nullptr, false);
    return eventos.is_discarded() ? nlohmann::json::array() : eventos;
  }
  // Locks held now.
  int Seguras() const {
    int n = 0;
    for (const auto& e : Eventos()) n += e["event"] == "inhibit" ? 1 : -1;
    return n;
  }

 private:
  std::filesystem::path log_;
  std::string endereco_, antes_;
  std::unique_ptr<Processo> barramento_, logind_;
};

}  // namespace zq417::teste
