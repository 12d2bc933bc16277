// A scripted serial device map, as the system's registry map would read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "link/MapaSerial.h"

namespace zq417::teste {

// One value of the map. A missing name or data is a value whose enumeration or read fails.
struct Valor {
  std::optional<std::string> nome;
  std::optional<std::string> dados;
};

class MapaFalso final : public MapaSerial {
 public:
  std::vector<Valor> valores;
  bool abre = true;
  bool contaFalha = false;
  std::vector<std::string> drivers{std::string(DriverThcdcacm), std::string(DriverZq417)};

  std::vector<std::uint32_t> indicesLidos;
  int fechamentos = 0;

  bool Abre() override { return abre; }
  void Fecha() override { ++fechamentos; }
  std::optional<std::uint32_t> QuantidadeValores() override {
    if (contaFalha) return std::nullopt;
    return static_cast<std::uint32_t>(valores.size());
  }
  // Hands out the whole name whatever the capacity: the limits are discovery's to keep.
  std::optional<std::string> NomeValor(std::uint32_t indice, std::size_t) override {
    indicesLidos.push_back(indice);
    if (indice >= valores.size()) return std::nullopt;
    return valores[indice].nome;
  }
  std::optional<std::string> DadosValor(const std::string& nome, std::size_t) override {
    for (const Valor& v : valores)
      if (v.nome == nome) return v.dados;
    return std::nullopt;
  }
  std::vector<std::string> DriversAceitos() const override { return drivers; }
  std::string_view InicioNomePorta() const override { return "COM"; }
  std::string CaminhoPorta(const std::string& nome) const override { return "\\\\.\\" + nome; }
};

}  // namespace zq417::teste
