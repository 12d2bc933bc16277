// The firmware dates: SegundosDaData and DiferencaEntreDatas over any text. Each field is read
// here with the C library's strtol and counted with the standard calendar, so the parser and its
// arithmetic are checked against neither of their own.
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/apoio/DadosFuzz.h"
#include "protocol/Datas.h"

namespace {

using namespace zq417;

// The characters from `inicio` up to `fim`, cut at a zero byte, read as atol reads them.
long Campo(std::string_view campo, std::size_t inicio, std::size_t fim) {
  std::string texto;
  for (std::size_t i = inicio; i < fim && i < campo.size() && campo[i] != '\0'; ++i)
    texto += campo[i];
  return std::strtol(texto.c_str(), nullptr, 10);
}

// Midnight of the date as the calendar counts it, months and days past their range rolled over.
std::int64_t SegundosEsperados(std::string_view campo) {
  using namespace std::chrono;
  const long dia = Campo(campo, 0, 2);
  const long mes = Campo(campo, 3, 5);
  const long ano = Campo(campo, 6, 10);
  const year_month anoMes = year{static_cast<int>(ano)} / January + months{mes - 1};
  const sys_days data = sys_days{anoMes / 1} + days{dia - 1};
  return static_cast<std::int64_t>(data.time_since_epoch().count()) * 86400;
}

}  // namespace

// The input: two fields, the catalogue's and the printer's, split at the first newline.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
  const auto quebra = texto.find('\n');
  const std::string_view a = texto.substr(0, quebra);
  const std::string_view b = quebra == std::string_view::npos ? "" : texto.substr(quebra + 1);

  for (const std::string_view campo : {a, b, texto}) {
    const std::int64_t segundos = SegundosDaData(campo);
    EXIGE(segundos == SegundosEsperados(campo));
  }
  const float diferenca = DiferencaEntreDatas(a, b);
  EXIGE(diferenca == static_cast<float>(SegundosDaData(a) - SegundosDaData(b)));
  EXIGE(DiferencaEntreDatas(b, a) == -diferenca);
  EXIGE(DiferencaEntreDatas(a, a) == 0);
  return 0;
}
