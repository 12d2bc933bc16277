#include "ListaHistorico.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <regex>
#include <span>
#include <utility>
#include <vector>

#include "Alvo.h"
#include "Comando.h"
#include "Uso.h"
#include "common/Arquivos.h"
#include "common/Caminhos.h"
#include "common/Citacao.h"
#include "update/Desfechos.h"
#include "update/Historico.h"

namespace zq417::cli {

namespace {

std::string Texto(const nlohmann::json& j, const char* chave) {
  const auto it = j.find(chave);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The summary's words for a result's JSON word.
std::string Resumo(const std::string& resultado) {
  for (int r = 0; r <= static_cast<int>(ResultadoComando::VerificacaoFalhou); ++r) {
    const DescricaoComando& d = Descreve(static_cast<ResultadoComando>(r));
    if (d.json == resultado) return std::string(d.resumo);
  }
  return Citacao(resultado);
}

std::string Numero(const nlohmann::json& j, const char* chave) {
  const auto it = j.find(chave);
  return it != j.end() && it->is_number() ? it->dump() : std::string("?");
}

// A target as update records it: an address in its normal form, with its port; any other text (a
// serial port) as it is.
std::string AlvoNormal(const std::string& texto) {
  const auto destino = DestinoTcp(texto);
  return destino ? destino->texto : texto;
}

// The records in the order of their times, the newest last, in memory that does not grow with
// the file. Processes append as their printers end, under the file's lock, so a record is late by
// the time its writer waited for the lock at most: records are held back a while (up to
// `JanelaOrdem` bytes of them) and go out oldest first. A file put out of order by hand beyond that
// comes out as it is.
class Ordena {
 public:
  explicit Ordena(std::function<void(const nlohmann::json&)> emite) : emite_(std::move(emite)) {}
  void Poe(nlohmann::json registro, std::size_t bytes) {
    retidos_.emplace(std::make_pair(Texto(registro, "time"), ++ordem_),
                     std::make_pair(bytes, std::move(registro)));
    retidos_bytes_ += bytes;
    while (retidos_bytes_ > JanelaOrdem) Emite();
  }
  // The file has ended: the records held back go out. How many went in all.
  std::size_t Esvazia() {
    while (!retidos_.empty()) Emite();
    return emitidos_;
  }

 private:
  static constexpr std::size_t JanelaOrdem = 4 * 1024 * 1024;
  void Emite() {
    auto primeiro = retidos_.begin();
    retidos_bytes_ -= primeiro->second.first;
    emite_(primeiro->second.second);
    ++emitidos_;
    retidos_.erase(primeiro);
  }

  std::function<void(const nlohmann::json&)> emite_;
  std::map<std::pair<std::string, std::size_t>, std::pair<std::size_t, nlohmann::json>> retidos_;
  std::size_t retidos_bytes_ = 0;
  std::size_t ordem_ = 0;
  std::size_t emitidos_ = 0;
};

}  // namespace

std::string InicioDoPeriodo(const std::string& texto) {
  static const std::regex data(R"((\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2}))?Z?)?)");
  std::smatch m;
  if (!std::regex_match(texto, m, data)) return "";
  const int mes = std::stoi(m[2]), dia = std::stoi(m[3]);
  const int hora = m[4].matched ? std::stoi(m[4]) : 0, minuto = m[5].matched ? std::stoi(m[5]) : 0,
            segundo = m[6].matched ? std::stoi(m[6]) : 0;
  if (mes < 1 || mes > 12 || dia < 1 || dia > 31 || hora > 23 || minuto > 59 || segundo > 59)
    return "";
  char inicio[64];
  std::snprintf(inicio, sizeof inicio, "%s-%02d-%02dT%02d:%02d:%02dZ", m[1].str().c_str(), mes, dia,
                hora, minuto, segundo);
  return inicio;
}

std::string TextoDoRegistro(const nlohmann::json& r) {
  // Every field is shown safely: the file is the user's own, and may have been edited.
  const auto mostra = [&](const char* chave) { return Citacao(Texto(r, chave)); };
  std::string linha = mostra("time") + " " + mostra("target") + ": ";
  const auto imagem = r.find("image");
  const bool temImagem = imagem != r.end() && imagem->is_object();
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
  if (const auto s = r.find("duration_s"); s != r.end() && s->is_number() && s->get<double>() > 0) {
    std::snprintf(duracao, sizeof duracao, " em %.1f s", s->get<double>());
    linha += duracao;
  }
  linha += " (saída " + Numero(r, "exit_code") + ")\n";
  if (temImagem) {
    const std::string fonte = Texto(*imagem, "source");
    std::string origem = fonte == "embedded" ? "embutida" : fonte == "folder" ? "pasta" : fonte;
    if (const std::string pasta = Texto(*imagem, "folder"); !pasta.empty()) origem += " " + pasta;
    linha += "    imagem: " + Citacao(origem, 1000) + ", SHA-256 " +
             Citacao(Texto(*imagem, "sha256"), 64) + "; reenvios " + Numero(r, "resends") +
             ", reinícios " + Numero(r, "restarts") + "\n";
  }
  const std::string resultado = Texto(r, "result");
  if (const std::string m = Texto(r, "message");
      !m.empty() && resultado != "updated" && resultado != "up_to_date") {
    std::string umaLinha;
    for (const char c : m) umaLinha += c == '\r' ? "" : c == '\n' ? " " : std::string(1, c);
    linha += "    " + Citacao(umaLinha, 300) + "\n";
  }
  linha += "    " + mostra("program") + " " + mostra("program_version") + ", " + mostra("host") +
           "/" + mostra("user") + "\n";
  return linha;
}

int ListaHistorico(const OpcoesHistorico& opcoes) {
  std::string desde;
  if (!opcoes.desde.empty() && (desde = InicioDoPeriodo(opcoes.desde)).empty()) {
    Erro("--since: data inválida: " + Citacao(opcoes.desde) +
         " (use AAAA-MM-DD ou AAAA-MM-DDTHH:MM, UTC)");
    return SaidaUso;
  }
  // A network printer as update names it: "127.0.0.1" is "127.0.0.1:50000", "127.000.000.001"
  // is "127.0.0.1"; recorded targets are read the same way.
  const std::string alvo = opcoes.alvo.empty() ? std::string() : AlvoNormal(opcoes.alvo);

  const std::filesystem::path arquivo = ArquivoHistorico();
  if (arquivo.empty()) {
    Erro("não há onde procurar o histórico: o sistema não indica uma pasta para ele (defina " +
         std::string(VariaveisDoHistorico()) + ").");
    return SaidaEntradaSaida;
  }
  const std::string nome = CaminhoCitado(arquivo);
  // Opened, then looked at: a FIFO or a device in its place is refused, never waited on.
  ArquivoAberto aberto = ArquivoAberto::Abre(arquivo, ModoArquivo::Leitura, UINTMAX_MAX);
  if (aberto.Problema() == ProblemaArquivo::Ausente) {
    std::fprintf(stderr, "Nenhuma atualização registrada neste computador (%s).\n", nome.c_str());
    return SaidaSucesso;
  }
  if (!aberto.Aberto()) {
    Erro("não foi possível ler o histórico " + nome + ": " + aberto.Motivo());
    return SaidaEntradaSaida;
  }

  Ordena ordena([&](const nlohmann::json& r) {
    if (opcoes.json)
      std::printf("%s\n", r.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    else
      std::fputs(TextoDoRegistro(r).c_str(), stdout);
  });
  LeitorHistorico leitor(
      [&](nlohmann::json r, std::size_t bytes) {
        if ((desde.empty() || Texto(r, "time") >= desde) &&
            (alvo.empty() || AlvoNormal(Texto(r, "target")) == alvo))
          ordena.Poe(std::move(r), bytes);
      },
      [&](const std::string& aviso) {
        std::fprintf(stderr, "Aviso: %s (%s).\n", aviso.c_str(), nome.c_str());
      });
  // The file as it was when opened: lines appended meanwhile wait for the next listing, and a file
  // that keeps growing is never read for ever.
  std::vector<std::uint8_t> pedaco(64 * 1024);
  for (std::uintmax_t resta = aberto.Tamanho(); resta > 0;) {
    const auto n = aberto.Le(std::span(pedaco).first(
        static_cast<std::size_t>(std::min<std::uintmax_t>(resta, pedaco.size()))));
    if (!n) {
      Erro("não foi possível ler o histórico " + nome + ": " + aberto.Motivo());
      return SaidaEntradaSaida;
    }
    if (*n == 0) break;
    leitor.Recebe(std::string_view(reinterpret_cast<const char*>(pedaco.data()), *n));
    resta -= *n;
  }
  leitor.Termina();
  const std::size_t mostradas = ordena.Esvazia();
  if (!opcoes.json)
    std::fprintf(stderr, "%zu atualizações mostradas, de %s.\n", mostradas, nome.c_str());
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
  CLI::App* sub_ = nullptr;
  OpcoesHistorico opcoes_;
};

}  // namespace

std::unique_ptr<Comando> ComandoHistorico() {
  return std::make_unique<SubcomandoHistory>();
}

}  // namespace zq417::cli
