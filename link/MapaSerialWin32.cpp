// The serial device map on Windows: the registry key the system keeps of the serial ports present
// now, one value a port (its kernel device name, and the port name as data).
#include <windows.h>

#include "MapaSerial.h"
#include "MapaSerialWin32.h"
#include "common/TextoWin32.h"

namespace zq417 {

namespace {

class MapaSerialWin32 final : public MapaSerial {
 public:
  bool Abre() override {
    return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, ChaveMapaSerial, 0, KEY_READ, &chave_) ==
           ERROR_SUCCESS;
  }
  void Fecha() override { ::RegCloseKey(chave_); }

  std::optional<std::uint32_t> QuantidadeValores() override {
    DWORD valores = 0;
    if (::RegQueryInfoKeyW(chave_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &valores,
                           nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      return std::nullopt;
    return valores;
  }

  // The name only; one that does not fit in `capacidade` characters, its zero included, fails.
  std::optional<std::string> NomeValor(std::uint32_t indice, std::size_t capacidade) override {
    std::wstring nome(capacidade, L'\0');
    DWORD tamanho = static_cast<DWORD>(capacidade);
    if (::RegEnumValueW(chave_, indice, nome.data(), &tamanho, nullptr, nullptr, nullptr,
                        nullptr) != ERROR_SUCCESS)
      return std::nullopt;
    nome.resize(tamanho);
    return Estreito(nome);
  }

  // The data only, its type not examined; data longer than `capacidade` bytes fails. The port
  // name is the data up to its first zero character.
  std::optional<std::string> DadosValor(const std::string& nome, std::size_t capacidade) override {
    std::wstring dados(capacidade / sizeof(wchar_t) + 1, L'\0');
    DWORD tamanho = static_cast<DWORD>(capacidade);
    if (::RegQueryValueExW(chave_, Largo(nome).c_str(), nullptr, nullptr,
                           reinterpret_cast<BYTE*>(dados.data()), &tamanho) != ERROR_SUCCESS)
      return std::nullopt;
    dados.resize(tamanho / sizeof(wchar_t));
    if (const auto zero = dados.find(L'\0'); zero != std::wstring::npos) dados.resize(zero);
    return Estreito(dados);
  }

  std::vector<std::string> DriversAceitos() const override {
    return {std::string(DriverThcdcacm), std::string(DriverZq417)};
  }
  std::string_view InicioNomePorta() const override { return "COM"; }
  std::string CaminhoPorta(const std::string& nomePorta) const override {
    return "\\\\.\\" + nomePorta;
  }

 private:
  HKEY chave_ = nullptr;
};

}  // namespace

std::unique_ptr<MapaSerial> MapaSerialDoSistema() {
  return std::make_unique<MapaSerialWin32>();
}

}  // namespace zq417
