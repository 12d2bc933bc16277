// What opening and reading a file from outside share on every system; the opening itself and the
// reads are the system's (ArquivosPosix.cpp, ArquivosWin32.cpp).
#include "Arquivos.h"

#include <utility>

namespace zq417 {

// The source gives up its handle and reads as not open, so its destructor closes nothing and the
// handle has one owner.
ArquivoAberto::ArquivoAberto(ArquivoAberto&& outro) noexcept
    : nativo_(std::exchange(outro.nativo_, -1)),
      problema_(std::exchange(outro.problema_, ProblemaArquivo::Ausente)),
      motivo_(std::exchange(outro.motivo_, "não aberto")),
      tamanho_(outro.tamanho_) {}

ArquivoAberto& ArquivoAberto::operator=(ArquivoAberto&& outro) noexcept {
  // Without this test, a self-move would close the handle and then lose it.
  if (this != &outro) {
    Fecha();
    nativo_ = std::exchange(outro.nativo_, -1);
    problema_ = std::exchange(outro.problema_, ProblemaArquivo::Ausente);
    motivo_ = std::exchange(outro.motivo_, "não aberto");
    tamanho_ = outro.tamanho_;
  }
  return *this;
}

ArquivoAberto::~ArquivoAberto() {
  Fecha();
}

// tamanho_ is kept, so a file refused as Grande can still tell its size.
void ArquivoAberto::Falha(ProblemaArquivo problema, std::string motivo) {
  Fecha();
  problema_ = problema;
  motivo_ = std::move(motivo);
}

std::optional<std::vector<std::uint8_t>> ArquivoAberto::LeTudo(std::uintmax_t maximo) {
  if (!Aberto()) return std::nullopt;
  // With maximo 10 the buffer holds 11 bytes: 10 read are accepted, and an 11th shows that the
  // file exceeds the limit.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(maximo) + 1);
  std::size_t feito = 0;
  while (feito < bytes.size()) {
    const auto n = Le(std::span(bytes).subspan(feito));
    if (!n) return std::nullopt;
    // A read may bring fewer bytes than asked, so only 0 marks the end.
    if (*n == 0) break;
    feito += *n;
  }
  if (feito > maximo) {
    // problema_ stays Nenhum here, since the file is still open; LeArquivo reports this case as
    // Ilegivel.
    motivo_ = "mudou enquanto era lido";
    return std::nullopt;
  }
  bytes.resize(feito);
  return bytes;
}

// tamanho and maximo matter only for Grande; for the other problems they may be 0.
std::string TextoDoProblema(ProblemaArquivo problema, std::uintmax_t tamanho,
                            std::uintmax_t maximo) {
  switch (problema) {
    case ProblemaArquivo::Nenhum:
      return "";
    case ProblemaArquivo::Ausente:
      return "não encontrado";
    case ProblemaArquivo::Pasta:
      return "é uma pasta, não um arquivo";
    case ProblemaArquivo::NaoComum:
      return "não é um arquivo comum (é um dispositivo, um FIFO ou um soquete)";
    case ProblemaArquivo::Grande:
      return "tem " + std::to_string(tamanho) + " bytes; o máximo é " + std::to_string(maximo);
    case ProblemaArquivo::Ilegivel:
      break;
  }
  return "não pôde ser lido";
}

std::optional<std::vector<std::uint8_t>> LeArquivo(const std::filesystem::path& caminho,
                                                   std::uintmax_t maximo, std::string& motivo,
                                                   ProblemaArquivo* problema) {
  ArquivoAberto arquivo = ArquivoAberto::Abre(caminho, ModoArquivo::Leitura, maximo);
  auto bytes = arquivo.LeTudo(maximo);
  if (problema) *problema = bytes ? ProblemaArquivo::Nenhum : arquivo.Problema();
  // A file that opened but failed in reading still has Problema() at Nenhum, which would tell the
  // caller that there was no problem.
  if (problema && !bytes && arquivo.Aberto()) *problema = ProblemaArquivo::Ilegivel;
  if (!bytes) motivo = arquivo.Motivo();
  return bytes;
}

}  // namespace zq417
