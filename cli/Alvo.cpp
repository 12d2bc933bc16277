/*
 * Turns the text a user gives for a printer into a Destino, for network and serial printers alike.
 * Network text goes through InterpretaEnderecoTcp, then DestinoTcp, and DestinoTcpDigitado adds
 * the message on standard error. A targets file is read by LeAlvos and split by InterpretaAlvos,
 * which yields plain strings: their addresses are still unchecked.
 */
#include "Alvo.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Uso.h"
#include "common/Caminhos.h"
#include "common/Citacao.h"
#include "common/Sistema.h"
#include "link/EnderecoIpv4.h"
#include "link/MapaSerial.h"

namespace zq417::cli {

std::optional<EnderecoTcp> InterpretaEnderecoTcp(const std::string& texto) {
  EnderecoTcp alvo;
  const auto doisPontos = texto.rfind(':');
  // Without a colon the port keeps the default set in EnderecoTcp.
  if (doisPontos == std::string::npos) {
    alvo.endereco = texto;
    if (!InterpretaIpv4(alvo.endereco)) return std::nullopt;
    return alvo;
  }
  alvo.endereco = texto.substr(0, doisPontos);
  if (!InterpretaIpv4(alvo.endereco)) return std::nullopt;
  const std::string porta = texto.substr(doisPontos + 1);
  const auto [fim, ec] = std::from_chars(porta.data(), porta.data() + porta.size(), alvo.porta);
  if (porta.empty() || ec != std::errc() || fim != porta.data() + porta.size() || alvo.porta < 1 ||
      alvo.porta > 65535)
    return std::nullopt;
  return alvo;
}

std::vector<std::string> InterpretaAlvos(std::string_view texto) {
  std::vector<std::string> alvos;
  std::istringstream entrada{std::string(texto)};
  for (std::string linha; std::getline(entrada, linha);) {
    const auto inicio = linha.find_first_not_of(" \t\r");
    if (inicio == std::string::npos || linha[inicio] == '#') continue;
    const auto fim = linha.find_last_not_of(" \t\r");
    alvos.push_back(linha.substr(inicio, fim - inicio + 1));
  }
  return alvos;
}

std::optional<Destino> DestinoTcp(const std::string& texto) {
  const auto endereco = InterpretaEnderecoTcp(texto);
  if (!endereco) return std::nullopt;
  return Destino::Rede(endereco->endereco, endereco->porta);
}

Destino DestinoSerial(const std::string& porta) {
  // A slash or backslash marks a path, used as given; a bare name such as COM5 is looked up in the
  // map.
  const bool caminho = porta.find_first_of("/\\") != std::string::npos;
  return Destino::PortaSerial(porta, caminho ? porta : MapaSerialDoSistema()->CaminhoPorta(porta));
}

std::optional<Destino> DestinoTcpDigitado(const std::string& texto) {
  std::optional<Destino> destino = DestinoTcp(texto);
  if (!destino) Erro("endereço inválido: " + Citacao(texto) + " (use ENDEREÇO[:PORTA])");
  return destino;
}

namespace {

// A targets file holds one address a line: thousands fit well under this.
constexpr std::uintmax_t TamanhoMaximoAlvos = 4 * 1024 * 1024;

}  // namespace

// Appends to `alvos` without clearing it; on failure `alvos` is untouched and `erro` holds the
// reason.
bool LeAlvos(const std::string& arquivo, std::vector<std::string>& alvos, std::string& erro) {
  const std::filesystem::path caminho = CaminhoDeTexto(arquivo);
  if (const ExameArquivo exame = ExaminaArquivo(caminho, TamanhoMaximoAlvos);
      exame.problema != ProblemaArquivo::Nenhum) {
    erro = exame.texto;
    return false;
  }
  // Binary mode may leave a carriage return at each line's end, which InterpretaAlvos trims.
  std::ifstream arquivoAlvos(caminho, std::ios::binary);
  if (!arquivoAlvos) {
    erro = "não pôde ser aberto";
    return false;
  }
  const std::string texto{std::istreambuf_iterator<char>(arquivoAlvos),
                          std::istreambuf_iterator<char>()};
  for (std::string& alvo : InterpretaAlvos(texto)) alvos.push_back(std::move(alvo));
  return true;
}

}  // namespace zq417::cli
