// The system's serial device map, as discovery reads it: a list of values, each a device name (the
// driver's name for the port, after an eight-character device prefix) and its data (the port name
// that programs open). One small interface; one source file per platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zq417 {

class MapaSerial {
 public:
  virtual ~MapaSerial() = default;

  // Opens the map for reading. False when it cannot be opened (for example when the system has
  // no serial port at all): nothing else is called then, not even Fecha.
  virtual bool Abre() = 0;
  // Closes what Abre opened.
  virtual void Fecha() = 0;

  // How many values the map holds; nullopt when it cannot tell.
  virtual std::optional<std::uint32_t> QuantidadeValores() = 0;
  // The name of the value at enumeration index `indice`. Nullopt when the value cannot be
  // enumerated or its name, with a terminating zero, does not fit in `capacidade` characters.
  virtual std::optional<std::string> NomeValor(std::uint32_t indice, std::size_t capacidade) = 0;
  // The data of the value named `nome`, as bytes. Nullopt when it cannot be read or is longer
  // than `capacidade` bytes.
  virtual std::optional<std::string> DadosValor(const std::string& nome,
                                                std::size_t capacidade) = 0;

  // The beginnings of the driver names whose ports can be a ZQ417's (compared at the first
  // character after the device prefix, case-sensitively).
  virtual std::vector<std::string> DriversAceitos() const = 0;
  // The beginning a port name needs to be offered in the port selector ("" offers every one).
  virtual std::string_view InicioNomePorta() const = 0;
  // The path that opens the named port.
  virtual std::string CaminhoPorta(const std::string& nomePorta) const = 0;
};

// The drivers through which a ZQ417's USB port shows on every platform: the printer's own USB
// serial driver, whose devices are thcdcacm0, thcdcacm1..., and the devices that bear the printer
// family's name.
inline constexpr std::string_view DriverThcdcacm = "thcdcacm";
inline constexpr std::string_view DriverZq417 = "zq417";

// The map of the platform this program runs on.
std::unique_ptr<MapaSerial> MapaSerialDoSistema();

}  // namespace zq417
