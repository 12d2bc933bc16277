// The serial device map on Windows: where the registry keeps it, for the map and for the watch on
// the ports.
#pragma once

namespace zq417 {

// Under HKEY_LOCAL_MACHINE: one value a port present now, its kernel device name with the port name
// as data. A system with no serial port at all has no such key, only its parent.
inline constexpr wchar_t ChaveMapaSerial[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
inline constexpr wchar_t ChavePaiMapaSerial[] = L"HARDWARE\\DEVICEMAP";

}  // namespace zq417
