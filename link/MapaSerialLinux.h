// The serial device map on Linux: the USB serial device nodes of a device folder.
#pragma once

#include <string>
#include <vector>

#include "MapaSerial.h"

namespace zq417 {

// Lists, in a stable order (names compared with their numbers taken as numbers), the entries of
// the folder named ttyACM<n> (the CDC ACM driver, as the printer's USB port appears on Linux),
// ttyUSB<n> (USB serial adapters) and those whose name begins with "zq417" (links a udev rule
// gives the printer). Legacy ttyS ports are left out: a ZQ417 is never on one.
// Each entry is a value named "/device/" + entry name whose data is the entry name; ttyACM ports
// are accepted besides the drivers every platform accepts, ttyUSB ones are not.
class MapaSerialLinux final : public MapaSerial {
 public:
  // The prefix that stands for the device prefix of the map's value names: eight characters.
  static constexpr std::string_view PrefixoDispositivo = "/device/";
  static constexpr std::string_view DriverAcm = "ttyACM";

  explicit MapaSerialLinux(std::string pasta);

  // Whether an entry of that name belongs in the map, whatever it is (node, link, dangling link).
  static bool NomeDePorta(std::string_view nome);

  bool Abre() override;
  void Fecha() override;
  std::optional<std::uint32_t> QuantidadeValores() override;
  std::optional<std::string> NomeValor(std::uint32_t indice, std::size_t capacidade) override;
  std::optional<std::string> DadosValor(const std::string& nome, std::size_t capacidade) override;
  std::vector<std::string> DriversAceitos() const override;
  std::string_view InicioNomePorta() const override { return ""; }
  std::string CaminhoPorta(const std::string& nomePorta) const override;

  const std::string& Pasta() const { return pasta_; }

 private:
  std::string pasta_;
  std::vector<std::string> nomes_;  // filled by Abre
};

// Environment variable that points discovery at another device folder (tests, the demo).
inline constexpr const char* VariavelPastaDispositivos = "ZQ417_DEV_DIR";

// The device folder: $ZQ417_DEV_DIR when set and not empty, else /dev.
std::string PastaDispositivos();

}  // namespace zq417
