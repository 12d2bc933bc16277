#include "Identificacao.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "Catalogo.h"
#include "Pacotes.h"
#include "Tempos.h"

namespace zq417 {

namespace {

// Offsets in the version reply.
constexpr int InicioVersao = 1;
constexpr int InicioData = 12;

// A field converted as atol converts it: leading blanks, an optional sign, then digits up to the
// first other character; no digits give 0.
long CampoNumerico(const char* campo, std::size_t tamanho, std::size_t inicio, std::size_t fim) {
  char texto[8] = {};
  for (std::size_t i = inicio; i < fim && i < tamanho && campo[i] != '\0'; ++i)
    texto[i - inicio] = campo[i];
  return std::atol(texto);
}

}  // namespace

std::time_t SegundosDaData(const char* campo, std::size_t tamanho) {
  std::tm data{};
  data.tm_mday = static_cast<int>(CampoNumerico(campo, tamanho, 0, 2));
  data.tm_mon = static_cast<int>(CampoNumerico(campo, tamanho, 3, 5)) - 1;
  data.tm_year = static_cast<int>(CampoNumerico(campo, tamanho, 6, 10)) - 1900;
  data.tm_isdst = 0;  // standard time: dates a day apart are exactly 86400 s apart
  // mktime reads the process's time-zone state; printers identified on several threads at once
  // take turns here rather than rely on the C library's own locking.
  static std::mutex fusoHorario;
  std::lock_guard trava(fusoHorario);
  return std::mktime(&data);
}

bool IdentificaImpressora(PrinterLink& link, Relogio& relogio, Identificacao& resultado) {
  link.LimpaPorta();

  // The first answer to the model query is not examined: a printer may miss the first query.
  if (link.EnviaPacote(ConsultaModelo) == 0) return false;
  relogio.Pausa(tempos::PausaConsulta);
  link.LeResposta(link.BufResposta);

  if (link.EnviaPacote(ConsultaModelo) == 0) return false;
  relogio.Pausa(tempos::PausaConsulta);
  if (link.LeResposta(link.BufResposta) == 0) return false;

  const ModeloImpressora* modelo =
      ModeloPorEtiqueta(std::span<const std::uint8_t, 6>(link.BufResposta.data(), 6));
  if (modelo == nullptr) return false;
  resultado.ModeloDetectado = modelo->Codigo;
  resultado.NomeModelo = std::string(modelo->Nome);

  if (link.EnviaPacote(ConsultaVersao) == 0) return false;
  relogio.Pausa(tempos::PausaConsulta);
  // Without a version reply the area still holds the model reply, whose bytes would pass for a
  // version and a date and travel back to the printer on update: no reply, no identification.
  if (link.LeResposta(link.BufResposta) == 0) return false;

  std::copy_n(link.BufResposta.begin() + InicioVersao, 8, resultado.VersaoImpr.begin());
  std::copy_n(link.BufResposta.begin() + InicioData, TamDataImpr, resultado.DataImpr.begin());

  const std::time_t catalogo = SegundosDaData(modelo->DataVersao.data(), modelo->DataVersao.size());
  const std::time_t impressora = SegundosDaData(resultado.DataImpr.data(), TamDataImpr);
  resultado.DiferencaDatas = static_cast<float>(std::difftime(catalogo, impressora));
  return true;
}

bool ExecutaDeteccao(PrinterLink& link, Relogio& relogio, Identificacao& resultado) {
  link.LimpaPorta();
  relogio.Pausa(tempos::PausaAntesIdentificacao);
  return IdentificaImpressora(link, relogio, resultado);
}

}  // namespace zq417
