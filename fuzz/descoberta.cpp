// Serial port discovery: ListaPortasSeriais over a scripted device map whose value names and data
// come from the input. Only values 0 to 15 are looked at; an entry is written only for a value
// whose name fits in 256 characters with its zero, whose data fits in 256 bytes and whose driver
// name (past the eight-character device prefix) begins with an accepted one, and then it holds
// the name and the data up to its first zero byte. Every other entry stays as it was. The listing
// of every port (PortasDoMapa) marks as offered exactly the ports the selector offers.
#include <algorithm>
#include <string>

#include "fuzz/apoio/DadosFuzz.h"
#include "link/Descoberta.h"
#include "tests/apoio/MapaFalso.h"

namespace {

using namespace zq417;

constexpr std::uint16_t Ausente = 0xFFFF;  // a value whose name or data cannot be read

std::optional<std::string> LeTexto(fuzz::LeitorDados& entrada) {
  const std::uint16_t n = entrada.Numero16();
  if (n == Ausente) return std::nullopt;
  return entrada.Texto(n);
}

bool Aceito(const std::string& nome, const std::vector<std::string>& drivers) {
  if (nome.size() < TamPrefixoDispositivo) return false;
  const std::string noDriver = nome.substr(TamPrefixoDispositivo);
  for (const std::string& d : drivers)
    if (!d.empty() && noDriver.compare(0, d.size(), d) == 0) return true;
  return false;
}

}  // namespace

// The input: a byte of flags (bit 0: the map cannot be opened; bit 1: it cannot count its
// values; bit 2: an empty driver name is among the accepted ones), then values, each a name and
// its data as a two-byte length (0xFFFF: cannot be read) and that many bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  fuzz::LeitorDados entrada(dados, tamanho);
  teste::MapaFalso mapa;
  const std::uint8_t bandeiras = entrada.Byte();
  mapa.abre = (bandeiras & 1) == 0;
  mapa.contaFalha = (bandeiras & 2) != 0;
  if ((bandeiras & 4) != 0) mapa.drivers.emplace_back();
  while (!entrada.Vazio()) {
    teste::Valor valor;
    valor.nome = LeTexto(entrada);
    valor.dados = LeTexto(entrada);
    mapa.valores.push_back(std::move(valor));
  }

  // The same map, read for the listing of every port.
  teste::MapaFalso todas;
  todas.valores = mapa.valores;
  todas.abre = mapa.abre;
  todas.contaFalha = mapa.contaFalha;
  todas.drivers = mapa.drivers;
  std::vector<std::string> marcadas;
  for (const PortaDoMapa& porta : PortasDoMapa(todas)) {
    EXIGE(porta.nomeDispositivo.size() < TamNomeValor && porta.nomePorta.size() <= TamDadosValor);
    if (porta.oferecida) marcadas.push_back(porta.nomePorta);
  }

  const ItemTabelaPortas antiga{"\\Device\\antiga", "ANTIGA"};
  TabelaPortas tabela;
  tabela.fill(antiga);
  ListaPortasSeriais(mapa, tabela);

  if (!mapa.abre) {
    EXIGE(mapa.indicesLidos.empty() && mapa.fechamentos == 0);
    EXIGE(std::all_of(tabela.begin(), tabela.end(), [&](auto& e) { return e == antiga; }));
    return 0;
  }
  EXIGE(mapa.fechamentos == 1);
  const std::size_t examinados =
      mapa.contaFalha ? 0 : std::min<std::size_t>(mapa.valores.size(), TotalPortas);
  for (const std::uint32_t i : mapa.indicesLidos) EXIGE(i < examinados);

  for (std::size_t i = 0; i < TotalPortas; ++i) {
    ItemTabelaPortas esperada = antiga;
    if (i < examinados) {
      const auto& nome = mapa.valores[i].nome;
      const auto dadosValor =
          nome ? mapa.DadosValor(*nome, TamDadosValor) : std::optional<std::string>();
      if (nome && nome->size() < TamNomeValor && dadosValor &&
          dadosValor->size() <= TamDadosValor && Aceito(*nome, mapa.drivers))
        esperada = {*nome, dadosValor->substr(0, dadosValor->find('\0'))};
    }
    EXIGE(tabela[i] == esperada);
  }

  const auto oferecidas = PortasOferecidas(tabela, mapa.InicioNomePorta());
  EXIGE(oferecidas.size() <= TotalPortas);
  for (const std::string& porta : oferecidas) EXIGE(!porta.empty() && porta.starts_with("COM"));

  TabelaPortas limpa;
  ListaPortasSeriais(todas, limpa);
  EXIGE(marcadas == PortasOferecidas(limpa, todas.InicioNomePorta()));
  return 0;
}
