#include "Descoberta.h"

#include <algorithm>
#include <optional>

namespace zq417 {

namespace {

// The name the driver gave its device: the value name without its device prefix. A name shorter
// than the prefix has none.
std::string_view NomeNoDriver(std::string_view nome) {
  return nome.substr(std::min(TamPrefixoDispositivo, nome.size()));
}

bool Aceita(std::string_view nomeNoDriver, const std::vector<std::string>& drivers) {
  return std::any_of(drivers.begin(), drivers.end(), [&](const std::string& d) {
    return !d.empty() && nomeNoDriver.starts_with(d);
  });
}

// The value at `indice`: its whole name and its port name. Nothing when either cannot be read
// within the buffers' limits, which hold whatever the platform's source does with them.
std::optional<ItemTabelaPortas> LeValor(MapaSerial& mapa, std::uint32_t indice) {
  const auto nome = mapa.NomeValor(indice, TamNomeValor);
  if (!nome || nome->size() >= TamNomeValor) return std::nullopt;
  const auto dados = mapa.DadosValor(*nome, TamDadosValor);
  if (!dados || dados->size() > TamDadosValor) return std::nullopt;
  return ItemTabelaPortas{*nome, dados->substr(0, dados->find('\0'))};
}

bool NoSeletor(std::string_view nomePorta, std::string_view inicio) {
  return !nomePorta.empty() && nomePorta.starts_with(inicio);
}

}  // namespace

void ListaPortasSeriais(MapaSerial& mapa, TabelaPortas& tabela) {
  if (!mapa.Abre()) return;
  const std::uint32_t quantidade =
      std::min<std::uint32_t>(mapa.QuantidadeValores().value_or(0), TotalPortas);
  const std::vector<std::string> drivers = mapa.DriversAceitos();
  for (std::uint32_t indice = 0; indice < quantidade; ++indice) {
    auto valor = LeValor(mapa, indice);
    if (valor && Aceita(NomeNoDriver(valor->nomeDispositivo), drivers))
      tabela[indice] = std::move(*valor);
  }
  mapa.Fecha();
}

std::vector<std::string> PortasOferecidas(const TabelaPortas& tabela, std::string_view inicio) {
  std::vector<std::string> portas;
  for (const ItemTabelaPortas& item : tabela) {
    if (NoSeletor(item.nomePorta, inicio)) portas.push_back(item.nomePorta);
  }
  return portas;
}

std::vector<std::string> DescobrePortas(MapaSerial& mapa, TabelaPortas& tabela) {
  tabela = {};
  ListaPortasSeriais(mapa, tabela);
  return PortasOferecidas(tabela, mapa.InicioNomePorta());
}

std::vector<PortaDoMapa> PortasDoMapa(MapaSerial& mapa) {
  std::vector<PortaDoMapa> portas;
  if (!mapa.Abre()) return portas;
  const std::uint32_t quantidade = mapa.QuantidadeValores().value_or(0);
  const std::vector<std::string> drivers = mapa.DriversAceitos();
  for (std::uint32_t indice = 0; indice < quantidade; ++indice) {
    auto valor = LeValor(mapa, indice);
    if (!valor) continue;
    const bool oferecida = indice < TotalPortas &&
                           Aceita(NomeNoDriver(valor->nomeDispositivo), drivers) &&
                           NoSeletor(valor->nomePorta, mapa.InicioNomePorta());
    portas.push_back({std::move(valor->nomeDispositivo), std::move(valor->nomePorta), oferecida});
  }
  mapa.Fecha();
  return portas;
}

}  // namespace zq417
