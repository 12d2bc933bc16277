#include "Alvo.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "Uso.h"
#include "common/Arquivos.h"
#include "common/Caminhos.h"
#include "common/Citacao.h"
#include "link/EnderecoIpv4.h"
#include "link/MapaSerial.h"
#include "update/Historico.h"

namespace zq417::cli {

namespace {

// A byte-order mark: some editors start a UTF-8 file with it.
constexpr std::string_view MarcaDeOrdem = "\xEF\xBB\xBF";

bool Branco(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

}  // namespace

std::optional<EnderecoTcp> InterpretaEnderecoTcp(const std::string& texto, std::string* motivo) {
  const auto falha = [&](std::string porque) -> std::optional<EnderecoTcp> {
    if (motivo) *motivo = std::move(porque);
    return std::nullopt;
  };
  const auto invalido = [&] {
    return falha("endereço inválido: " + Citacao(texto) + " (use ENDEREÇO[:PORTA])");
  };
  const auto doisPontos = texto.rfind(':');
  const auto bytes = InterpretaIpv4(std::string_view(texto).substr(0, doisPontos));
  if (!bytes) return invalido();
  if (std::string problema = ProblemaDoEndereco(*bytes); !problema.empty()) return falha(problema);
  EnderecoTcp alvo;
  alvo.endereco = TextoIpv4(*bytes);
  if (doisPontos == std::string::npos) return alvo;
  const std::string_view porta = std::string_view(texto).substr(doisPontos + 1);
  const auto [fim, ec] = std::from_chars(porta.data(), porta.data() + porta.size(), alvo.porta);
  if (porta.empty() || ec != std::errc() || fim != porta.data() + porta.size() || alvo.porta < 1 ||
      alvo.porta > 65535)
    return invalido();
  return alvo;
}

std::vector<LinhaDeAlvo> InterpretaAlvos(std::string_view texto) {
  if (texto.substr(0, MarcaDeOrdem.size()) == MarcaDeOrdem)
    texto.remove_prefix(MarcaDeOrdem.size());
  std::vector<LinhaDeAlvo> alvos;
  for (std::size_t numero = 1; !texto.empty(); ++numero) {
    const auto fimLinha = texto.find('\n');
    std::string_view linha = texto.substr(0, fimLinha);
    texto = fimLinha == std::string_view::npos ? std::string_view() : texto.substr(fimLinha + 1);
    while (!linha.empty() && Branco(linha.front())) linha.remove_prefix(1);
    while (!linha.empty() && Branco(linha.back())) linha.remove_suffix(1);
    if (!linha.empty() && linha.front() != '#') alvos.push_back({numero, std::string(linha)});
  }
  return alvos;
}

std::optional<Destino> DestinoTcp(const std::string& texto, std::string* motivo) {
  const auto endereco = InterpretaEnderecoTcp(texto, motivo);
  if (!endereco) return std::nullopt;
  return Destino::Rede(endereco->endereco, endereco->porta);
}

Destino DestinoSerial(const std::string& porta) {
  const bool caminho = porta.find_first_of("/\\") != std::string::npos;
  return Destino::PortaSerial(porta, caminho ? porta : MapaSerialDoSistema()->CaminhoPorta(porta));
}

std::optional<Destino> DestinoTcpDigitado(const std::string& texto) {
  std::string motivo;
  std::optional<Destino> destino = DestinoTcp(texto, &motivo);
  if (!destino) Erro(motivo);
  return destino;
}

AlvosDaExecucao ReuneAlvosDoTexto(const std::vector<std::string>& tcp, const std::string& nome,
                                  std::string_view texto) {
  AlvosDaExecucao alvos;
  // Where each printer was first given, in the user's words: "em --tcp 10.0.0.7", "na linha 3 de
  // alvos.txt".
  std::map<std::string, std::string> vistos;
  const std::string arquivo = Citacao(nome, TamanhoCitacaoCaminho);
  const auto junta = [&](const std::string& alvo, const std::string& onde,
                         const std::string& prefixo, std::size_t linha) {
    std::string motivo;
    const auto destino = DestinoTcp(alvo, &motivo);
    if (!destino) {
      alvos.erros.push_back({prefixo + motivo, linha ? nome : "", linha});
      return;
    }
    if (const auto [antes, novo] = vistos.emplace(destino->texto, onde); !novo) {
      // The same printer twice would get two connections, and perhaps two transfers at once.
      alvos.erros.push_back({prefixo + "a impressora " + destino->texto + " já foi dada " +
                                 antes->second + ": cada impressora uma vez só",
                             linha ? nome : "", linha});
      return;
    }
    alvos.destinos.push_back(*destino);
  };
  for (const std::string& t : tcp) junta(t, "em --tcp " + Citacao(t), "--tcp: ", 0);
  for (const LinhaDeAlvo& l : InterpretaAlvos(texto))
    junta(l.texto, "na linha " + std::to_string(l.numero) + " de " + arquivo,
          arquivo + ":" + std::to_string(l.numero) + ": ", l.numero);
  return alvos;
}

AlvosDaExecucao ReuneAlvos(const std::vector<std::string>& tcp, const std::string& arquivo) {
  if (arquivo.empty()) return ReuneAlvosDoTexto(tcp, "", "");
  // Only a regular file of a sensible size is read, checked once opened: a FIFO or a device would
  // block or never end.
  std::string motivo;
  const auto bytes = LeArquivo(CaminhoDeTexto(arquivo), TamanhoMaximoAlvos, motivo);
  if (!bytes) {
    AlvosDaExecucao alvos;
    alvos.erros.push_back({"não foi possível ler o arquivo de alvos " +
                               Citacao(arquivo, TamanhoCitacaoCaminho) + ": " + motivo,
                           arquivo, 0});
    return alvos;
  }
  return ReuneAlvosDoTexto(
      tcp, arquivo, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

void ImprimeErrosDeAlvos(const std::vector<ErroDeAlvo>& erros, bool json) {
  for (const ErroDeAlvo& erro : erros) {
    if (json) {
      nlohmann::ordered_json j{{"schema", VersaoEsquema}, {"error", erro.mensagem}};
      if (!erro.arquivo.empty()) j["file"] = erro.arquivo;
      if (erro.linha > 0) j["line"] = erro.linha;
      std::printf("%s\n", j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    }
    Erro(erro.mensagem);
  }
}

}  // namespace zq417::cli
