/*
 * Moves raw bytes between one printer and its callers over a serial port or a TCP connection, with
 * ModoRede_ choosing the branch in each send, read and purge. UsaConexao sets that flag and
 * nothing clears it, so a link given a network connection does not fall back to serial once that
 * connection is closed. Serial failures come back as return values, while a failed network receive
 * comes back as ConexaoPerdida with its reason.
 */
#include "PrinterLink.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace zq417 {

bool RastreioLigado() {
  // Read once, at the first call: a later change to the environment has no effect. Unset, empty
  // and exactly "0" mean off.
  static const bool ligado = [] {
    const char* valor = std::getenv("ZQ417_TRACE");
    return valor != nullptr && *valor != '\0' && std::strcmp(valor, "0") != 0;
  }();
  return ligado;
}

void RastreiaFio(const std::string& rotulo, const char* sentido,
                 std::span<const std::uint8_t> dados) {
  if (!RastreioLigado()) return;
  std::string linha = rotulo.empty() ? std::string("[zq417]") : "[zq417 " + rotulo + "]";
  linha += ' ';
  linha += sentido;
  // A space, two hex digits and the terminator: byte 10 gives " 0A".
  char hex[4];
  for (const std::uint8_t b : dados) {
    std::snprintf(hex, sizeof hex, " %02X", b);
    linha += hex;
  }
  linha += '\n';
  std::fputs(linha.c_str(), stderr);
}

PrinterLink::PrinterLink() : PrinterLink(AbrePortaSerial) {}

PrinterLink::PrinterLink(AbridorSerial abridor) : abridor_(std::move(abridor)) {}

PrinterLink::~PrinterLink() = default;

int PrinterLink::AbrePorta(const std::string& caminho, std::uint32_t baud, std::string* motivo) {
  std::string erro;
  // A port still held here would be closed only after the opener returns, so reopening the same
  // path would meet its exclusive hold.
  hPorta_ = abridor_(caminho, baud, &erro);
  if (!hPorta_) {
    if (RastreioLigado()) RastreiaFio(rotulo_, ("open " + caminho + ": " + erro).c_str());
    if (motivo != nullptr) *motivo = erro;
    return 0;
  }
  return 1;
}

int PrinterLink::FechaPorta() {
  // Must come before the reset: without a port SinalRTS does nothing.
  SinalRTS(0);
  hPorta_.reset();
  return 0;
}

int PrinterLink::EnviaDados(const std::uint8_t* dados, std::int32_t n) {
  if (ModoRede_) {
    Rastreia("TX", dados, n);
    if (conexao_ && n > 0) conexao_->SendBuf(dados, n);
    return 1;
  }
  std::int32_t enviados = 0;
  // A write may take only part: if 1000 of 1028 bytes go, the next pass sends the other 28 with a
  // fresh time limit. A write that takes nothing ends the send as a failure.
  while (enviados < n) {
    if (!hPorta_) return 0;
    const int escritos = hPorta_->Escreve(dados + enviados, n - enviados);
    if (escritos <= 0) {
      Rastreia("TX (falhou)", dados + enviados, n - enviados);
      return 0;
    }
    Rastreia("TX", dados + enviados, escritos);
    enviados += escritos;
  }
  return 1;
}

int PrinterLink::EnviaQuadro(std::span<const std::uint8_t> quadro) {
  std::copy(quadro.begin(), quadro.end(), BufEnvio.begin());
  return EnviaDados(BufEnvio.data(), static_cast<std::int32_t>(quadro.size()));
}

int PrinterLink::LeResposta(AreaResposta& destino) {
  return ModoRede_ ? 0 : LeSerial(destino);
}

int PrinterLink::LeSerial(AreaResposta& destino) {
  if (!hPorta_) return 0;
  int total = 0;
  // A reply ends at the first read that brings nothing. It stops gathering once BufAcumula_ is
  // full: what the printer sends beyond 4096 bytes stays queued for the next read, so a device that
  // never stops talking cannot hold the reader for ever.
  while (total < TamAcumula) {
    // With 4090 bytes gathered this asks for 6, not 64, so the copy below stays inside
    // BufAcumula_.
    const int pedir = std::min<int>(TamLeitura, TamAcumula - total);
    const int n = hPorta_->Le(BufLeitura_.data(), pedir);
    if (n < 0) {
      Rastreia("RX (leitura falhou)", BufAcumula_.data(), total);
      // Bytes gathered before the failure are dropped.
      std::fill_n(destino.begin(), 6, std::uint8_t{'9'});
      return 0;
    }
    if (n == 0) break;
    std::copy_n(BufLeitura_.begin(), n, BufAcumula_.begin() + total);
    total += n;
  }
  if (total > 0) {
    Rastreia("RX", BufAcumula_.data(), total);
    // Only the first 1024 bytes of a longer reply reach the destination.
    std::copy_n(BufAcumula_.begin(), std::min(total, TamResposta), destino.begin());
  }
  // May exceed what was copied: a reply of 1500 bytes returns 1500 with 1024 in the destination.
  return total;
}

RecebidoRede PrinterLink::RecebeRede(std::span<std::uint8_t> destino,
                                     std::chrono::milliseconds limite) {
  RecebidoRede r;
  if (!ModoRede_) return r;
  const auto perdida = [&] {
    r.estado = RecebidoRede::Estado::ConexaoPerdida;
    r.motivo = MotivoQueda();
    return r;
  };
  if (!RedeAberta()) {
    Rastreia("RX (conexão fechada)", nullptr, 0);
    return perdida();
  }
  int n = 0;
  try {
    // A negative bound, as from a deadline already past, becomes no wait.
    n = conexao_->ReceiveBuf(destino.data(), static_cast<int>(destino.size()),
                             std::max(limite, std::chrono::milliseconds{0}));
  } catch (const ErroSocket& e) {
    // Kept so that later calls finding the connection closed give this same cause.
    erroRede_ = e.what();
    if (RastreioLigado()) RastreiaFio(rotulo_, ("RX falhou: " + erroRede_).c_str());
    return perdida();
  }
  if (n == ConexaoRede::FechadaPeloParceiro) {
    Rastreia("RX (conexão fechada)", nullptr, 0);
    return perdida();
  }
  if (n == ConexaoRede::TempoEsgotado) return r;
  Rastreia("RX", destino.data(), n);
  r.estado = RecebidoRede::Estado::Bytes;
  r.n = n;
  return r;
}

std::string PrinterLink::MotivoQueda() const {
  if (!erroRede_.empty()) return erroRede_;
  return "a conexão com a impressora foi encerrada";
}

int PrinterLink::LimpaPorta() {
  if (ModoRede_) {
    if (!conexao_) return 0;
    // BufAcumula_ serves as scrap space here.
    for (int n; (n = conexao_->RecebeSemEsperar(BufAcumula_.data(), TamAcumula)) > 0;)
      Rastreia("RX (descartado)", BufAcumula_.data(), n);
    return 1;
  }
  if (!hPorta_) return 0;
  return hPorta_->Limpa() ? 1 : 0;
}

int PrinterLink::SinalRTS(int nivel) {
  if (!hPorta_) return 0;
  return hPorta_->DefineRTS(nivel == 1) ? 1 : 0;
}

void PrinterLink::UsaConexao(std::unique_ptr<ConexaoRede> conexao) {
  conexao_ = std::move(conexao);
  // An error from the previous connection must not explain the loss of this one.
  erroRede_.clear();
  ModoRede_ = true;
}

void PrinterLink::InterrompeRede() {
  // Called while another thread is inside a receive, so conexao_ must not be replaced or reset
  // meanwhile.
  if (conexao_) conexao_->Interrompe();
}

void PrinterLink::Rastreia(const char* sentido, const std::uint8_t* dados, int n) const {
  RastreiaFio(rotulo_, sentido, std::span<const std::uint8_t>(dados, static_cast<std::size_t>(n)));
}

}  // namespace zq417
