// A printer's network address as a technician types it: dotted IPv4, never a name to look up.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zq417 {

using Ipv4 = std::array<std::uint8_t, 4>;

// Four decimal numbers of one to three digits, each at most 255, joined by dots, and nothing else:
// the address's four bytes, first byte first; empty for anything else. The one rule for an
// address's form, whether the command line reads it or the link connects to it.
std::optional<Ipv4> InterpretaIpv4(std::string_view texto);

// The address in its one written form, "127.0.0.1": "127.000.000.001" is the same printer, and is
// recorded and compared as this.
std::string TextoIpv4(const Ipv4& endereco);

// Why `endereco` cannot be one printer's, in the user's words; empty when it can. 0.0.0.0/8 names
// no host (and 0.0.0.0 reaches this very computer on Linux), 224.0.0.0/4 is multicast, 240.0.0.0/4
// is reserved, 255.255.255.255 is the broadcast. The loopback network, 127.0.0.0/8, is a printer's
// emulator on this computer, and is accepted.
std::string ProblemaDoEndereco(const Ipv4& endereco);

// An address from outside, as the link takes it: its form, then that it can be one printer's.
// Empty when it cannot, and then `motivo` says why.
std::optional<Ipv4> EnderecoDeImpressora(std::string_view texto, std::string& motivo);

}  // namespace zq417
