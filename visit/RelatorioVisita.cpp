/*
 * Turns the report of a visit into terminal lines, JSON objects, a history record and the window's
 * box. The functions read the report without changing it and keep no state of their own. Mensagem
 * joins the report's words, and EmUmaLinha then flattens them for the lines, the JSON and the
 * history; the box takes the raw text, line breaks included. Words and codes tied to an outcome
 * come from its Descreve row, so the outputs agree.
 */
#include "RelatorioVisita.h"

#include <cmath>
#include <cstdio>

#include "update/Textos.h"

namespace zq417 {

namespace {}  // namespace

// Drops each \r and turns a line break into one space, or into nothing at the start or after a
// space, so blank lines leave no gap: "a\r\n\r\nb" becomes "a b".
std::string EmUmaLinha(const std::string& texto) {
  std::string linha;
  for (const char c : texto) {
    if (c == '\r') continue;
    if (c == '\n') {
      if (!linha.empty() && linha.back() != ' ') linha += ' ';
      continue;
    }
    linha += c;
  }
  return linha;
}

namespace {

// Seconds to the millisecond: the reports need no more.
double Milissegundos(double segundos) {
  // 12.34567 s becomes 12345.67, rounds to 12346 and gives 12.346.
  return std::round(segundos * 1000) / 1000;
}

}  // namespace

std::string RelatorioVisita::Mensagem() const {
  std::string mensagem = texto;
  if (!detalhe.empty()) mensagem += " (" + detalhe + ")";
  // Tests whether a verification was made, not what it found: verificada holding false still adds
  // a sentence, and dataVerificada decides which one.
  if (verificada) {
    if (dataVerificada)
      mensagem += " Verificada: " + versaoVerificada.value_or("") + " (" + *dataVerificada + ").";
    else
      mensagem += " A impressora não voltou a responder.";
  }
  return mensagem;
}

std::string_view RelatorioVisita::ProximoPasso() const {
  if (plano == Plano::Atualizar) return {};
  return Descreve(resultado).proximoPasso;
}

namespace {

// What is not known is null.
nlohmann::ordered_json OuNulo(std::string_view texto) {
  return texto.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(texto);
}

// The printer as identified, under the given names; null when it never was.
void PoeImpressora(nlohmann::ordered_json& j, const RelatorioVisita& r, const char* versao,
                   const char* data) {
  // The four keys are written either way, so the object keeps its shape; ordered JSON keeps
  // insertion order, so where this is called sets where they stand.
  const bool sim = r.Identificada();
  j["model"] = sim ? nlohmann::ordered_json(r.modelo) : nullptr;
  j["code"] = sim ? nlohmann::ordered_json(r.codigo) : nullptr;
  j[versao] = sim ? nlohmann::ordered_json(r.versaoAntes) : nullptr;
  j[data] = sim ? nlohmann::ordered_json(r.dataAntes) : nullptr;
}

}  // namespace

std::string Apresentacao(const RelatorioVisita& r) {
  if (!r.Identificada()) return r.alvo;
  return r.alvo + ": " + r.modelo + " " + r.versaoAntes + " (" + r.dataAntes + ")";
}

std::string LinhaDoPlanoDeAtualizacao(const RelatorioVisita& r) {
  return Apresentacao(r) + " -> " + VersaoOferecida(r.versaoNova, r.dataNova);
}

std::string LinhaDoResultado(const RelatorioVisita& r) {
  std::string linha = Apresentacao(r) + ": " + std::string(Descreve(r.resultado).resumo);
  if (r.verificada && *r.verificada) linha += " e verificada";
  // At zero the duration is left out; 42.26 gives " em 42.3 s".
  if (r.segundos > 0) {
    char duracao[32];
    std::snprintf(duracao, sizeof duracao, " em %.1f s", r.segundos);
    linha += duracao;
  }
  if (r.resultado != ResultadoComando::Atualizada &&
      r.resultado != ResultadoComando::JaAtualizada) {
    if (const std::string mensagem = r.Mensagem(); !mensagem.empty())
      linha += " — " + EmUmaLinha(mensagem);
  }
  return linha;
}

std::string_view PalavraDoPlano(const RelatorioVisita& r) {
  // A report without a plan is read as Falha, and both leave the switch for the result's own word.
  switch (r.plano.value_or(Plano::Falha)) {
    case Plano::Atualizar:
      return "update";
    case Plano::Atual:
      return "current";
    case Plano::Falha:
      break;
  }
  return Descreve(r.resultado).json;
}

int SaidaDoPlano(const RelatorioVisita& r) {
  // Both of these plans exit with success whatever the result's row says; an absent plan equals
  // neither and takes the row's code.
  return r.plano == Plano::Atualizar || r.plano == Plano::Atual ? SaidaSucesso : r.Saida();
}

std::string LinhaDoPlano(const RelatorioVisita& r) {
  return Apresentacao(r) + ": " + EmUmaLinha(r.Mensagem());
}

nlohmann::ordered_json JsonDaVisita(const RelatorioVisita& r) {
  nlohmann::ordered_json j{{"schema", VersaoEsquema}, {"target", r.alvo}};
  PoeImpressora(j, r, "old_version", "old_date");
  j["result"] = Descreve(r.resultado).json;
  j["message"] = EmUmaLinha(r.Mensagem());
  j["next_step"] = OuNulo(r.ProximoPasso());
  j["duration_s"] = Milissegundos(r.segundos);
  j["resends"] = r.reenvios;
  j["restarts"] = r.reinicios;
  j["exit_code"] = r.Saida();
  j["image"] = r.imagem ? JsonDaImagem(*r.imagem) : nullptr;
  // The two verification keys are absent, not null, when there is no value, so a false here means
  // a check was made.
  if (r.verificada) j["verified"] = *r.verificada;
  if (r.dataVerificada) j["verified_date"] = *r.dataVerificada;
  return j;
}

nlohmann::ordered_json JsonDoPlano(const RelatorioVisita& r) {
  nlohmann::ordered_json j{
      {"schema", VersaoEsquema}, {"target", r.alvo}, {"plan", PalavraDoPlano(r)}};
  PoeImpressora(j, r, "version", "date");
  j["image"] = r.imagem ? JsonDaImagem(*r.imagem) : nullptr;
  j["message"] = EmUmaLinha(r.Mensagem());
  j["next_step"] = OuNulo(r.ProximoPasso());
  j["exit_code"] = SaidaDoPlano(r);
  return j;
}

RegistroHistorico RegistroDaVisita(const RelatorioVisita& r,
                                   std::chrono::system_clock::time_point quando) {
  RegistroHistorico registro;
  registro.quando = quando;
  registro.alvo = r.alvo;
  registro.modelo = r.modelo;
  registro.codigo = r.codigo;
  registro.versaoAntes = r.versaoAntes;
  registro.dataAntes = r.dataAntes;
  registro.imagem = r.imagem;
  registro.emModoAtualizacao = r.EmModoAtualizacao();
  registro.resultado = std::string(Descreve(r.resultado).json);
  registro.saida = r.Saida();
  registro.mensagem = EmUmaLinha(r.Mensagem());
  registro.proximoPasso = std::string(r.ProximoPasso());
  registro.segundos = r.segundos;
  registro.reenvios = r.reenvios;
  registro.reinicios = r.reinicios;
  registro.dataDepois = r.dataVerificada;
  return registro;
}

// Goes by desfecho, not resultado, so a visit whose update was never asked for has no box. The
// text is texto alone: detalhe and the verification sentence stay out of it.
std::optional<CaixaDaVisita> CaixaDe(const RelatorioVisita& r) {
  if (!r.desfecho) return std::nullopt;
  const DescricaoResultado& d = Descreve(*r.desfecho);
  if (d.titulo.empty() || r.texto.empty()) return std::nullopt;
  return CaixaDaVisita{std::string(d.titulo), r.texto, d.icone};
}

}  // namespace zq417
