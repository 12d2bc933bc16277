// zq417 firmware: which images the kit holds, for a technician to check before meeting a printer.
#pragma once

namespace zq417::cli {

// For every catalogue row: the version and date offered, where the image was found (a folder, or
// built into the program), its length and sum checked, its SHA-256; or why there is no usable one.
// Returns SaidaSucesso when every model has a usable image, SaidaImagem otherwise.
int Firmware(bool json);

}  // namespace zq417::cli
