// zq417 firmware: which images the program would send, for a technician to check before meeting a
// printer.
#pragma once

namespace zq417::cli {

// Which kit keys the program carries; for every catalogue row the version and date offered, where
// its image comes from (a signed kit with its folder, sequence and key; built into the program; a
// folder, not verified, in a development build), its length, sum and SHA-256, or why there is no
// usable one; and every kit or loose image refused, with the reason. Returns SaidaSucesso when
// every model has a usable image and nothing was refused, SaidaImagem otherwise.
int Firmware(bool json);

}  // namespace zq417::cli
