/*
 * Lists the recorded updates as text or as one JSON object per line. The options' date and printer
 * are first brought to the form the records use, so that filtering and sorting are plain string
 * comparisons. The history file is then examined, read and parsed into records, which are
 * filtered, sorted by time and printed. Records and their details go to standard output, while
 * warnings, the final count and the note on an absent history go to standard error. Fields are
 * read through small helpers that accept a missing or mistyped value, so an odd record still
 * prints.
 */
#include "ListaHistorico.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>

#include "Alvo.h"
#include "Comando.h"
#include "Uso.h"
#include "common/Caminhos.h"
#include "common/Citacao.h"
#include "update/Desfechos.h"
#include "update/Historico.h"

namespace zq417::cli {

namespace {

// A history grows by a line of some 600 bytes per printer updated: this is years of a large fleet.
constexpr std::uintmax_t TamanhoMaximoHistorico = std::uintmax_t{1} << 30;

// A missing key, a value that is not a string and an empty string all come back as empty text, so
// callers test only for empty. Without the type check, get would throw on a number or null.
std::string Texto(const nlohmann::json& j, const char* chave) {
  const auto it = j.find(chave);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The summary's words for a result's JSON word.
std::string Resumo(const std::string& resultado) {
  // Walks the enumeration by number, from 0 to VerificacaoFalhou. This relies on the values being
  // contiguous and on that one being the last: a result added after it would not be found and
  // would be shown by its raw JSON word.
  for (int r = 0; r <= static_cast<int>(ResultadoComando::VerificacaoFalhou); ++r) {
    const DescricaoComando& d = Descreve(static_cast<ResultadoComando>(r));
    if (d.json == resultado) return std::string(d.resumo);
  }
  return Citacao(resultado);
}

// Shows the number as JSON writes it, so a recorded 0 prints as 0 and stays distinct from "?",
// which stands for a missing or non-numeric value.
std::string Numero(const nlohmann::json& j, const char* chave) {
  const auto it = j.find(chave);
  return it != j.end() && it->is_number() ? it->dump() : std::string("?");
}

// Builds the main line piece by piece, leaving out what the record lacks, then prints the indented
// detail lines. In full it reads: time target: model old (date) -> new (date): result.
void ImprimeTexto(const nlohmann::json& r) {
  // Every field is shown safely: the file is the user's own, and may have been edited.
  const auto mostra = [&](const char* chave) { return Citacao(Texto(r, chave)); };
  std::string linha = mostra("time") + " " + mostra("target") + ": ";
  const auto imagem = r.find("image");
  const bool temImagem = imagem != r.end() && imagem->is_object();
  // A record with no model skips the versions too, and its line goes from the target straight to
  // the result.
  if (!Texto(r, "model").empty()) {
    linha += mostra("model") + " " + mostra("old_version") + " (" + mostra("old_date") + ")";
    if (temImagem)
      linha += " -> " + Citacao(Texto(*imagem, "version")) + " (" +
               Citacao(Texto(*imagem, "date")) + ")";
    linha += ": ";
  }
  linha += Resumo(Texto(r, "result"));
  if (const std::string depois = Texto(r, "verified_date"); !depois.empty())
    linha += ", vista depois com " + Citacao(depois);
  char duracao[48];
  // The type is tested before get, which would throw on a string. A duration of zero or less is
  // left out.
  if (const auto s = r.find("duration_s"); s != r.end() && s->is_number() && s->get<double>() > 0) {
    std::snprintf(duracao, sizeof duracao, " em %.1f s", s->get<double>());
    linha += duracao;
  }
  linha += " (saída " + Numero(r, "exit_code") + ")";
  std::printf("%s\n", linha.c_str());
  if (temImagem) {
    const std::string fonte = Texto(*imagem, "source");
    // A source word other than these two is kept as it stands. The joined text, folder included,
    // goes through Citacao when printed.
    std::string origem = fonte == "embedded" ? "embutida" : fonte == "folder" ? "pasta" : fonte;
    if (const std::string pasta = Texto(*imagem, "folder"); !pasta.empty()) origem += " " + pasta;
    std::printf("    imagem: %s, SHA-256 %s; reenvios %s, reinícios %s\n",
                Citacao(origem, 1000).c_str(), Citacao(Texto(*imagem, "sha256"), 64).c_str(),
                Numero(r, "resends").c_str(), Numero(r, "restarts").c_str());
  }
  const std::string resultado = Texto(r, "result");
  // The message is shown only when the result is neither of these two words; a missing result
  // counts as other, so its message is shown.
  if (const std::string m = Texto(r, "message");
      !m.empty() && resultado != "updated" && resultado != "up_to_date") {
    std::string umaLinha;
    // Folds the message into one line by dropping each carriage return and turning each line feed
    // into a space: "a\r\nb" becomes "a b".
    for (const char c : m) umaLinha += c == '\r' ? "" : c == '\n' ? " " : std::string(1, c);
    std::printf("    %s\n", Citacao(umaLinha, 300).c_str());
  }
  std::printf("    %s %s, %s/%s\n", mostra("program").c_str(), mostra("program_version").c_str(),
              mostra("host").c_str(), mostra("user").c_str());
}

}  // namespace

std::string InicioDoPeriodo(const std::string& texto) {
  // The whole text must match. The time is optional but needs both hour and minute; the seconds
  // and the Z may follow only a time, so "2026-01-31Z" is refused. Being static, the expression is
  // compiled once.
  static const std::regex data(R"((\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2}))?Z?)?)");
  std::smatch m;
  if (!std::regex_match(texto, m, data)) return "";
  // The groups hold two digits each, so stoi can neither throw nor overflow. Parts of the time not
  // given count as zero.
  const int mes = std::stoi(m[2]), dia = std::stoi(m[3]);
  const int hora = m[4].matched ? std::stoi(m[4]) : 0, minuto = m[5].matched ? std::stoi(m[5]) : 0,
            segundo = m[6].matched ? std::stoi(m[6]) : 0;
  if (mes < 1 || mes > 12 || dia < 1 || dia > 31 || hora > 23 || minuto > 59 || segundo > 59)
    return "";
  char inicio[64];
  // Zero-padded fields of fixed width make string order the same as time order. "2026-01-31 08:05"
  // becomes "2026-01-31T08:05:00Z".
  std::snprintf(inicio, sizeof inicio, "%s-%02d-%02dT%02d:%02d:%02dZ", m[1].str().c_str(), mes, dia,
                hora, minuto, segundo);
  return inicio;
}

int ListaHistorico(const OpcoesHistorico& opcoes) {
  std::string desde;
  // An option not given leaves desde empty, which means no lower bound below. Only a text that was
  // given and yields nothing is an error.
  if (!opcoes.desde.empty() && (desde = InicioDoPeriodo(opcoes.desde)).empty()) {
    Erro("--since: data inválida: " + Citacao(opcoes.desde) +
         " (use AAAA-MM-DD ou AAAA-MM-DDTHH:MM, UTC)");
    return SaidaUso;
  }
  // A network printer as update names it: "127.0.0.1" is "127.0.0.1:50000".
  std::string alvo = opcoes.alvo;
  if (const auto destino = DestinoTcp(alvo)) alvo = destino->texto;

  const std::filesystem::path arquivo = ArquivoHistorico();
  const ExameArquivo exame = ExaminaArquivo(arquivo, TamanhoMaximoHistorico);
  // No file means no update recorded yet, which is a success: standard output stays empty, with
  // --json as well.
  if (exame.problema == ProblemaArquivo::Ausente) {
    std::fprintf(stderr, "Nenhuma atualização registrada neste computador (%s).\n",
                 TextoDoCaminho(arquivo).c_str());
    return SaidaSucesso;
  }
  std::ifstream entrada(arquivo, std::ios::binary);
  if (exame.problema != ProblemaArquivo::Nenhum || !entrada) {
    Erro("não foi possível ler o histórico " + TextoDoCaminho(arquivo) + ": " +
         (exame.texto.empty() ? std::string("não pôde ser aberto") : exame.texto));
    return SaidaEntradaSaida;
  }
  const std::string texto{std::istreambuf_iterator<char>(entrada),
                          std::istreambuf_iterator<char>()};
  LeituraHistorico leitura = InterpretaHistorico(texto);
  for (const std::string& aviso : leitura.avisos)
    std::fprintf(stderr, "Aviso: %s (%s).\n", aviso.c_str(), TextoDoCaminho(arquivo).c_str());

  std::vector<nlohmann::json> registros;
  // The bound is inclusive. A record without a time reads as empty text, which sorts before any
  // date, so --since drops it. Kept records are moved out, so leitura.registros must not be read
  // after this loop.
  for (nlohmann::json& r : leitura.registros)
    if ((desde.empty() || Texto(r, "time") >= desde) &&
        (alvo.empty() || Texto(r, "target") == alvo))
      registros.push_back(std::move(r));
  // Processes append as their printers end; the times put them in order, the newest last.
  std::stable_sort(registros.begin(), registros.end(),
                   [](const nlohmann::json& a, const nlohmann::json& b) {
                     // Records with equal times keep their order in the file, since the sort is
                     // stable; those without a time come first.
                     return Texto(a, "time") < Texto(b, "time");
                   });
  for (const nlohmann::json& r : registros) {
    if (opcoes.json)
      std::printf("%s\n", r.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    else
      ImprimeTexto(r);
  }
  if (!opcoes.json)
    std::fprintf(stderr, "%zu atualizações mostradas, de %s.\n", registros.size(),
                 TextoDoCaminho(arquivo).c_str());
  return SaidaSucesso;
}

namespace {

class SubcomandoHistory final : public Comando {
 public:
  void Registra(CLI::App& programa) override {
    sub_ = programa.add_subcommand(
        "history",
        "Mostra as atualizações registradas neste computador, a mais recente por último.");
    sub_->add_flag("--json", opcoes_.json, "Um objeto JSON por atualização");
    sub_->add_option("--since", opcoes_.desde, "Só a partir desta data, em UTC")
        ->type_name("AAAA-MM-DD[THH:MM]");
    sub_->add_option("--printer", opcoes_.alvo,
                     "Só esta impressora: a porta ou ENDEREÇO[:PORTA], como dado a update")
        ->type_name("IMPRESSORA");
  }
  bool Escolhido() const override { return sub_->parsed(); }
  int Executa() override { return ListaHistorico(opcoes_); }

 private:
  // Null until Registra runs, so Escolhido may be called only after it. Parsing fills opcoes_ in
  // place, and Executa hands it over unchanged.
  CLI::App* sub_ = nullptr;
  OpcoesHistorico opcoes_;
};

}  // namespace

std::unique_ptr<Comando> ComandoHistorico() {
  return std::make_unique<SubcomandoHistory>();
}

}  // namespace zq417::cli
