// The images built into the program, on Windows: RCDATA resources named FIRMWARE_<code>, which the
// build adds to zq417.exe and zq417-updater.exe from the images of -DZQ417_FIRMWARE that matched
// their catalogue rows (cmake/Firmware.cmake). The system maps them with the executable; finding
// one only hands out its address.
#include <windows.h>

#include <string>

#include "Imagens.h"

namespace zq417 {

std::span<const std::uint8_t> ImagemDoPrograma(std::int32_t codigo) {
  const std::wstring nome = L"FIRMWARE_" + std::to_wstring(codigo);
  const HRSRC recurso = ::FindResourceW(nullptr, nome.c_str(), MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (!recurso) return {};
  const HGLOBAL carregado = ::LoadResource(nullptr, recurso);
  const void* dados = carregado ? ::LockResource(carregado) : nullptr;
  if (!dados) return {};
  return {static_cast<const std::uint8_t*>(dados), ::SizeofResource(nullptr, recurso)};
}

}  // namespace zq417
