// A printer's network address as a technician types it: dotted IPv4, never a name to look up.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zq417 {

// Four decimal numbers of one to three digits, each at most 255, joined by dots, and nothing else:
// the address's four bytes, first byte first; empty for anything else. The one rule for an
// address, whether the command line reads it or the link connects to it.
std::optional<std::array<std::uint8_t, 4>> InterpretaIpv4(std::string_view texto);

}  // namespace zq417
