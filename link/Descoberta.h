// Serial port discovery: which ports of the system's serial device map can be a ZQ417's.
// Platform-free: the map comes from MapaSerial, the one part that differs per platform.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "MapaSerial.h"

namespace zq417 {

inline constexpr std::size_t TotalPortas = 16;           // entries of the table; values examined
inline constexpr std::size_t TamNomeValor = 256;         // characters, terminating zero included
inline constexpr std::size_t TamDadosValor = 256;        // bytes
inline constexpr std::size_t TamPrefixoDispositivo = 8;  // as "\Device\" in "\Device\thcdcacm0"

struct ItemTabelaPortas {
  std::string nomeDispositivo;  // the value's whole name, device prefix included
  std::string nomePorta;        // the value's data up to its first zero byte
  bool operator==(const ItemTabelaPortas&) const = default;
};

// Addressed by the map's enumeration index, so accepted ports need not lie side by side.
using TabelaPortas = std::array<ItemTabelaPortas, TotalPortas>;

// Fills `tabela` from the map: entry [i] gets value i when its driver name is one the map
// accepts. Only values 0 to 15 are examined; a value that cannot be read, or is rejected, leaves
// its entry as it was. A map that cannot be opened leaves the whole table as it was.
void ListaPortasSeriais(MapaSerial& mapa, TabelaPortas& tabela);

// The port names to offer the user, in table order: every non-empty port name that begins with
// `inicio` (case-sensitively). The 16 entries and no more.
std::vector<std::string> PortasOferecidas(const TabelaPortas& tabela, std::string_view inicio);

// One discovery pass, as the window and the command line run it: `tabela` emptied and filled
// anew from the map (so a port gone leaves no entry behind), and the ports it offers.
std::vector<std::string> DescobrePortas(MapaSerial& mapa, TabelaPortas& tabela);

// One port of the map as the technician sees it when looking for a printer on another driver.
struct PortaDoMapa {
  std::string nomeDispositivo;  // the value's whole name, as "\Device\USBSER000"
  std::string nomePorta;        // the value's data up to its first zero byte
  bool oferecida = false;       // whether the port selector offers it
  bool operator==(const PortaDoMapa&) const = default;
};

// Every value of the map whose name and data can be read, in enumeration order, beyond the 16 the
// selector examines, each marked by the same rule as the selector's: a value the selector does not
// examine or whose driver it does not accept is not offered. Empty when the map cannot be opened.
std::vector<PortaDoMapa> PortasDoMapa(MapaSerial& mapa);

}  // namespace zq417
