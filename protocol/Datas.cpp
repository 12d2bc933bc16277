#include "Datas.h"

namespace zq417 {

namespace {

constexpr std::int64_t SegundosPorDia = 86400;

// A field of `campo` from `inicio` up to `fim` (or the first zero byte), read as atol reads it.
std::int64_t CampoNumerico(std::string_view campo, std::size_t inicio, std::size_t fim) {
  std::size_t i = inicio;
  const auto limite = [&] { return i < fim && i < campo.size() && campo[i] != '\0'; };
  while (limite() && (campo[i] == ' ' || (campo[i] >= '\t' && campo[i] <= '\r'))) ++i;
  bool negativo = false;
  if (limite() && (campo[i] == '+' || campo[i] == '-')) negativo = campo[i++] == '-';
  std::int64_t valor = 0;
  for (; limite() && campo[i] >= '0' && campo[i] <= '9'; ++i) valor = valor * 10 + (campo[i] - '0');
  return negativo ? -valor : valor;
}

std::int64_t DivisaoInteira(std::int64_t a, std::int64_t b) {  // rounds towards minus infinity
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Days from 1 January 1970 to the first of the month (month 1..12) of the proleptic Gregorian
// calendar.
std::int64_t DiasAteInicioDoMes(std::int64_t ano, std::int64_t mes) {
  const std::int64_t a = ano - (mes <= 2 ? 1 : 0);
  const std::int64_t era = DivisaoInteira(a, 400);
  const std::int64_t anoDaEra = a - era * 400;                  // 0..399
  const std::int64_t mesDesdeMarco = (mes + 9) % 12;            // March is 0
  const std::int64_t diaDoAno = (153 * mesDesdeMarco + 2) / 5;  // first of the month
  const std::int64_t diaDaEra = anoDaEra * 365 + anoDaEra / 4 - anoDaEra / 100 + diaDoAno;
  return era * 146097 + diaDaEra - 719468;
}

}  // namespace

std::int64_t SegundosDaData(std::string_view campo) {
  const std::int64_t dia = CampoNumerico(campo, 0, 2);
  const std::int64_t mes = CampoNumerico(campo, 3, 5);
  const std::int64_t ano = CampoNumerico(campo, 6, 10);
  // Months out of 1..12 move the year; days out of the month move the month.
  const std::int64_t meses = ano * 12 + (mes - 1);
  const std::int64_t anoNormal = DivisaoInteira(meses, 12);
  const std::int64_t mesNormal = meses - anoNormal * 12 + 1;
  return (DiasAteInicioDoMes(anoNormal, mesNormal) + dia - 1) * SegundosPorDia;
}

float DiferencaEntreDatas(std::string_view dataCatalogo, std::string_view dataImpressora) {
  return static_cast<float>(SegundosDaData(dataCatalogo) - SegundosDaData(dataImpressora));
}

}  // namespace zq417
