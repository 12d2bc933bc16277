// tabela-desfechos: prints the technician's guide's section "O que fazer depois de cada mensagem"
// (docs/guia-do-tecnico.md) from the outcome table (update/Desfechos) and the texts the programs
// share, so that the guide tells each message as the programs show it and the next step as the
// command line gives it. tests/confere_guia.py compares the guide with it, and writes it there.
//
// One group per result of the command line, in the table's order: every message that leads to it
// (the window's, and those of identification), its words on the command line and in JSON, its exit
// code, and what to do next. Then the exit codes.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "controller/TextosJanela.h"
#include "update/Desfechos.h"
#include "update/Textos.h"

namespace {

using zq417::ResultadoComando;
using zq417::ResultadoTransferencia;
using C = ResultadoComando;

// The last value of each key; the outcome table asserts that it holds one row for each value up to
// these, so a new outcome there is a new row here too once the table's assertion is moved.
constexpr auto UltimoComando = C::EstadoDesconhecido;
constexpr auto UltimoDesfecho = ResultadoTransferencia::ConexaoPerdidaNaEntrada;

// A line of the guide is at most this wide, so that it reads in a terminal and in Notepad alike.
constexpr std::size_t Largura = 100;

// The words of a message on one line, as a list shows them: each of the window's line breaks (one
// or several together) as " / ".
std::string NumaLinha(std::string_view texto) {
  std::string linha;
  bool quebra = false;
  for (const char c : texto) {
    if (c == '\r' || c == '\n') {
      quebra = !linha.empty();
      continue;
    }
    if (quebra) linha += " / ";
    quebra = false;
    linha += c;
  }
  return linha;
}

// Prints a paragraph wrapped at Largura: its first line after `inicio`, the others after `recuo`
// (a list item's text under its dash).
void Paragrafo(std::string_view inicio, std::string_view texto, std::string_view recuo) {
  std::string linha(inicio);
  std::size_t i = 0;
  bool primeira = true;
  while (i < texto.size()) {
    std::size_t fim = texto.find(' ', i);
    if (fim == std::string_view::npos) fim = texto.size();
    const std::string_view palavra = texto.substr(i, fim - i);
    const bool vazia = linha.size() == (primeira ? inicio.size() : recuo.size());
    if (!vazia && linha.size() + 1 + palavra.size() > Largura) {
      std::printf("%s\n", linha.c_str());
      linha.assign(recuo);
      primeira = false;
    } else if (!vazia) {
      linha += ' ';
    }
    linha += palavra;
    i = fim + 1;
  }
  std::printf("%s\n", linha.c_str());
}

// A message a technician may see, on one line; where or when it shows; whether the window's
// program ends after it.
struct Mensagem {
  std::string texto;
  std::string_view nota;
  bool termina = false;
};

// The messages of identification and of the window's firmware check, each with the command line's
// result it comes with. Their texts are the programs' own; which result each belongs to is said
// here, as the window and the command line give them.
std::vector<Mensagem> MensagensDeIdentificacao(ResultadoComando resultado) {
  switch (resultado) {
    case C::JaAtualizada:
      return {{NumaLinha(zq417::TextoVersaoAtualizada), "na janela e em zq417 identify"}};
    case C::NaoEncontrada:
      return {{NumaLinha(zq417::MensagemNaoEncontrada(true, "COM5")),
               "pela porta USB, com o nome dela"},
              {NumaLinha(zq417::MensagemNaoEncontrada(false, "")), "pela rede"}};
    case C::NaoIdentificada:
      return {{NumaLinha(zq417::ErroNaoIdentificada(false)), ""},
              {NumaLinha(zq417::ErroNaoIdentificada(true)), ""}};
    case C::ErroImagem:
      return {{NumaLinha(zq417::TextoFirmwareRecusado),
               "na janela, com cada kit ou imagem recusado, a pasta e o motivo"},
              {NumaLinha(zq417::TextoSemImagemUtilizavel),
               "na janela, no lugar da nova versão; \"Atualizar\" fica desligado"}};
    default:
      return {};
  }
}

// A window's outcome with no message of its own: its words are the command line's and the
// history's.
constexpr std::string_view NotaSemMensagem =
    "a janela não mostra mensagem; são as palavras da linha de comando e do histórico";

void Grupo(ResultadoComando resultado) {
  const zq417::DescricaoComando& comando = zq417::Descreve(resultado);
  std::vector<Mensagem> mensagens = MensagensDeIdentificacao(resultado);
  int desfechos = 0, terminam = 0;
  for (int i = 0; i <= static_cast<int>(UltimoDesfecho); ++i) {
    const zq417::DescricaoResultado& d = zq417::Descreve(static_cast<ResultadoTransferencia>(i));
    if (d.comando != resultado) continue;
    ++desfechos;
    terminam += d.termina ? 1 : 0;
    // An image refused names the file and the reason in its own words: there is no fixed text.
    if (d.Palavras().empty()) continue;
    const std::string texto = NumaLinha(d.Palavras());
    bool repetida = false;
    for (const Mensagem& m : mensagens) repetida = repetida || m.texto == texto;
    if (!repetida) mensagens.push_back({texto, d.texto.empty() ? NotaSemMensagem : "", d.termina});
  }
  // Said once when every outcome of the result ends the program, else beside each that does.
  const bool todasTerminam = desfechos > 0 && terminam == desfechos;

  std::printf("\n### %s\n\n", std::string(comando.resumo).c_str());
  if (resultado == C::ErroImagem)
    Paragrafo("- ", "Uma mensagem que cita a imagem de firmware, ou o kit, e o motivo da recusa.",
              "  ");
  for (const Mensagem& m : mensagens) {
    std::string nota(m.nota);
    if (m.termina && !todasTerminam)
      nota += (nota.empty() ? "" : "; ") + std::string("depois dela o programa se fecha");
    Paragrafo("- ", "\"" + m.texto + "\"" + (nota.empty() ? "" : " (" + nota + ")"), "  ");
  }
  if (!mensagens.empty() || resultado == C::ErroImagem) std::printf("\n");
  if (todasTerminam) Paragrafo("", "Na janela, depois da mensagem, o programa se fecha.", "");
  Paragrafo("",
            "Na linha de comando: \"" + std::string(comando.resumo) + "\"; no JSON: \"" +
                std::string(comando.json) + "\"; código de saída " + std::to_string(comando.saida) +
                ".",
            "");
  std::printf("\n");
  Paragrafo("O que fazer: ",
            comando.proximoPasso.empty() ? "nada." : std::string(comando.proximoPasso), "");
}

}  // namespace

int main() {
  std::printf("## O que fazer depois de cada mensagem\n\n");
  Paragrafo("",
            "Procure a mensagem que apareceu, na janela ou na linha da impressora na linha de "
            "comando. Cada grupo traz as mensagens de um mesmo resultado, o que a linha de comando "
            "diz nesse caso e o que fazer.",
            "");
  for (int i = 0; i <= static_cast<int>(UltimoComando); ++i)
    Grupo(static_cast<ResultadoComando>(i));

  std::printf("\n### Códigos de saída da linha de comando\n\n");
  for (const zq417::CodigoDeSaida& c : zq417::CodigosDeSaida())
    Paragrafo("- " + std::to_string(c.codigo) + ": ", std::string(c.texto), "  ");
  std::string ordem;
  for (const int c : zq417::Gravidade) ordem += (ordem.empty() ? "" : ", ") + std::to_string(c);
  std::printf("\n");
  Paragrafo("",
            "Com várias impressoras, a linha de comando termina com o código mais grave entre "
            "elas, nesta ordem: " +
                ordem + ".",
            "");
  return 0;
}
