#include "Descoberta.h"

#include <algorithm>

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

}  // namespace

void ListaPortasSeriais(MapaSerial& mapa, TabelaPortas& tabela) {
  if (!mapa.Abre()) return;
  const std::uint32_t quantidade =
      std::min<std::uint32_t>(mapa.QuantidadeValores().value_or(0), TotalPortas);
  const std::vector<std::string> drivers = mapa.DriversAceitos();
  for (std::uint32_t indice = 0; indice < quantidade; ++indice) {
    // The limits hold whatever the platform's source does with them.
    const auto nome = mapa.NomeValor(indice, TamNomeValor);
    if (!nome || nome->size() >= TamNomeValor) continue;
    const auto dados = mapa.DadosValor(*nome, TamDadosValor);
    if (!dados || dados->size() > TamDadosValor) continue;
    if (!Aceita(NomeNoDriver(*nome), drivers)) continue;
    tabela[indice] = {*nome, dados->substr(0, dados->find('\0'))};
  }
  mapa.Fecha();
}

std::vector<std::string> PortasOferecidas(const TabelaPortas& tabela, std::string_view inicio) {
  std::vector<std::string> portas;
  for (const ItemTabelaPortas& item : tabela) {
    if (!item.NomePorta.empty() && item.NomePorta.starts_with(inicio))
      portas.push_back(item.NomePorta);
  }
  return portas;
}

}  // namespace zq417
