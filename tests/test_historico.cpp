// The history's own text: reading a file that a power cut or a hand left damaged, the UTC times
// it writes, and the dates --since takes.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/ListaHistorico.h"
#include "common/Caminhos.h"
#include "tests/apoio/Ambiente.h"
#include "update/Historico.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zq417 {
namespace {

namespace fs = std::filesystem;

std::string Conteudo(const fs::path& arquivo) {
  const auto bytes = teste::LeBytes(arquivo);
  return std::string(bytes.begin(), bytes.end());
}

TEST(Historico, LinhasDanificadasIgnoradasComAviso) {
  const struct {
    const char* nome;
    std::string texto;
    std::vector<int> registros;  // the "n" of each record read
    std::vector<std::string> avisos;
  } casos[] = {
      {"vazio", "", {}, {}},
      {"inteiras", "{\"n\":1}\n{\"n\":2}\n", {1, 2}, {}},
      {"fim de linha do Windows e linhas em branco",
       "{\"n\":1}\r\n\n  \n{\"n\":2}\r\n",
       {1, 2},
       {}},
      {"última cortada",
       "{\"n\":1}\n{\"n\":2,\"ti",
       {1},
       {"a última linha do histórico (2) está incompleta, de uma gravação interrompida, e foi "
        "ignorada"}},
      {"cortada e depois outra",
       "{\"n\":1}\n{\"n\":2,\"ti\n{\"n\":3}\n",
       {1, 3},
       {"a linha 2 do histórico não é um registro legível e foi ignorada"}},
      {"inteira sem fim de linha", "{\"n\":1}", {1}, {}},
      {"não é um objeto",
       "[1]\n\"texto\"\n{\"n\":3}\n",
       {3},
       {"a linha 1 do histórico não é um registro legível e foi ignorada",
        "a linha 2 do histórico não é um registro legível e foi ignorada"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const LeituraHistorico leitura = InterpretaHistorico(c.texto);
    std::vector<int> lidos;
    for (const auto& r : leitura.registros) lidos.push_back(r["n"]);
    EXPECT_EQ(lidos, c.registros);
    EXPECT_EQ(leitura.avisos, c.avisos);
  }
}

// Lines that are no record for their size or their depth are skipped with a warning, without
// being kept whole nor written out again: a line nested tens of thousands of arrays deep would
// overflow the stack of whoever wrote it out. The file is read a piece at a time, wherever the
// pieces are cut.
TEST(Historico, LinhasLongasOuFundasIgnoradasPecaAPeca) {
  const std::string registro = "{\"n\":1,\"image\":{\"source\":\"kit\"}}";
  const std::string funda = std::string(30000, '[') + std::string(30000, ']');
  const std::string longa = "{\"n\":2,\"message\":\"" + std::string(70000, 'x') + "\"}";
  const std::string texto =
      registro + "\n" + funda + "\n" + longa + "\r\n" + registro + "\n" + longa;
  const std::vector<std::string> avisos = {
      "a linha 2 do histórico não é um registro legível e foi ignorada",
      "a linha 3 do histórico tem mais de 65536 bytes e foi ignorada",
      "a linha 5 do histórico tem mais de 65536 bytes e foi ignorada",
  };
  for (const std::size_t peca : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, texto.size()}) {
    SCOPED_TRACE(peca);
    std::vector<int> lidos;
    std::vector<std::string> vistos;
    LeitorHistorico leitor(
        [&](nlohmann::json r, std::size_t bytes) {
          lidos.push_back(r["n"]);
          EXPECT_EQ(bytes, registro.size());
        },
        [&](std::string aviso) { vistos.push_back(std::move(aviso)); });
    for (std::size_t i = 0; i < texto.size(); i += peca)
      leitor.Recebe(std::string_view(texto).substr(i, peca));
    leitor.Termina();
    EXPECT_EQ(lidos, (std::vector<int>{1, 1}));
    EXPECT_EQ(vistos, avisos);
  }
  // Just under the bound is a line like any other.
  const std::string cabe =
      "{\"n\":3,\"m\":\"" + std::string(TamanhoMaximoLinhaHistorico - 14, 'y') + "\"}";
  ASSERT_EQ(cabe.size(), TamanhoMaximoLinhaHistorico);
  EXPECT_EQ(InterpretaHistorico(cabe + "\n").registros.size(), 1u);
  // As deep as a record may be, and one level more.
  const auto aninhado = [](std::size_t n) {
    return "{\"n\":4,\"a\":" + std::string(n - 1, '[') + std::string(n - 1, ']') + "}";
  };
  EXPECT_EQ(InterpretaHistorico(aninhado(ProfundidadeMaximaHistorico)).registros.size(), 1u);
  EXPECT_EQ(
      InterpretaHistorico(aninhado(ProfundidadeMaximaHistorico + 1) + "\n").avisos,
      std::vector<std::string>{"a linha 1 do histórico não é um registro legível e foi ignorada"});
}

// A line goes only to a regular file: a FIFO or a folder in the history's place is refused at
// once, saying so, and nothing is written to it; the file is this user's alone.
TEST(Historico, SoUmArquivoComumRecebeALinha) {
  const fs::path pasta = teste::PastaDoTeste("zq417-historico");
  fs::create_directories(pasta / "pasta");
  const bool fifo = teste::CriaFifo(pasta / "fifo");
  if (fifo) fs::create_symlink(pasta / "fifo", pasta / "ligado-ao-fifo");
  const struct {
    const char* nome;
    fs::path arquivo;
    bool existe;
    std::string erro;  // a part of it; empty: written
  } casos[] = {
      {"novo", pasta / "novo" / "historico.jsonl", true, ""},
      {"pasta", pasta / "pasta", true, "é uma pasta, não um arquivo"},
      {"FIFO", pasta / "fifo", fifo, "não é um arquivo comum"},
      {"ligação a um FIFO", pasta / "ligado-ao-fifo", fifo, "não é um arquivo comum"},
  };
  for (const auto& c : casos) {
    if (!c.existe) continue;
    SCOPED_TRACE(c.nome);
    std::string erro;
    EXPECT_EQ(AcrescentaLinha(c.arquivo, "{\"n\":1}\n", &erro), c.erro.empty()) << erro;
    EXPECT_NE(erro.find(c.erro), std::string::npos) << erro;
    if (!c.erro.empty()) {
      EXPECT_NE(erro.find(CaminhoCitado(c.arquivo)), std::string::npos);
    }
  }
  EXPECT_EQ(Conteudo(pasta / "novo" / "historico.jsonl"), "{\"n\":1}\n");
#ifndef _WIN32
  // Other users of the computer cannot read the fleet's addresses: a new file is made so, and one
  // an earlier version made readable to all is made so at its next line.
  struct stat estado {};
  ASSERT_EQ(::stat((pasta / "novo" / "historico.jsonl").c_str(), &estado), 0);
  EXPECT_EQ(estado.st_mode & 0777, 0600u);
  ::chmod((pasta / "novo" / "historico.jsonl").c_str(), 0644);
  ASSERT_TRUE(AcrescentaLinha(pasta / "novo" / "historico.jsonl", "{\"n\":2}\n", nullptr));
  ASSERT_EQ(::stat((pasta / "novo" / "historico.jsonl").c_str(), &estado), 0);
  EXPECT_EQ(estado.st_mode & 0777, 0600u);
#endif
  fs::remove_all(pasta);
}

#ifndef _WIN32
// A disk that fills while a line is written: the part that went is taken back under the lock, so
// the file ends as it was, no later reader warns of a cut line, and the next line stands whole. The
// full disk is a limit on the file's size (RLIMIT_FSIZE), in a child process of its own.
TEST(Historico, DiscoCheioNaoDeixaMeiaLinha) {
  const fs::path pasta = teste::PastaDoTeste("zq417-historico");
  const fs::path arquivo = pasta / "historico.jsonl";
  const std::string primeira = "{\"n\":1}\n";
  teste::GravaBytes(arquivo, std::vector<std::uint8_t>(primeira.begin(), primeira.end()));
  const std::string linha = "{\"n\":2,\"message\":\"" + std::string(200, 'm') + "\"}\n";

  int tubo[2];
  ASSERT_EQ(::pipe(tubo), 0);
  const pid_t filho = ::fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    // Room for ten bytes of the line, and no more.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limite{primeira.size() + 10, primeira.size() + 10};
    ::setrlimit(RLIMIT_FSIZE, &limite);
    std::string erro;
    const bool gravou = AcrescentaLinha(arquivo, linha, &erro);
    [[maybe_unused]] const ssize_t n = ::write(tubo[1], erro.data(), erro.size());
    ::_exit(gravou ? 1 : 0);
  }
  ::close(tubo[1]);
  std::string erro;
  char pedaco[256];
  for (ssize_t n; (n = ::read(tubo[0], pedaco, sizeof pedaco)) > 0;) erro.append(pedaco, n);
  ::close(tubo[0]);
  int estado = 0;
  ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
  ASSERT_TRUE(WIFEXITED(estado));
  EXPECT_EQ(WEXITSTATUS(estado), 0) << "the write must fail";
  EXPECT_NE(erro.find("não foi possível gravar em " + CaminhoCitado(arquivo)), std::string::npos)
      << erro;
  EXPECT_EQ(erro.find("parte da linha ficou"), std::string::npos) << erro;
  EXPECT_EQ(Conteudo(arquivo), primeira) << "nothing of the line stays";

  ASSERT_TRUE(AcrescentaLinha(arquivo, linha, nullptr));
  const LeituraHistorico leitura = InterpretaHistorico(Conteudo(arquivo));
  EXPECT_EQ(leitura.registros.size(), 2u);
  EXPECT_TRUE(leitura.avisos.empty());
  fs::remove_all(pasta);
}
#endif

TEST(Historico, HoraUtcEDatasDoPeriodo) {
  using namespace std::chrono;
  EXPECT_EQ(TextoUtc(system_clock::time_point{}), "1970-01-01T00:00:00Z");
  // 29 February 2028, 23:59:59, and a few milliseconds more: they are cut, not rounded.
  EXPECT_EQ(TextoUtc(system_clock::time_point{seconds{1835481599} + milliseconds{999}}),
            "2028-02-29T23:59:59Z");

  const struct {
    const char* texto;
    const char* inicio;  // empty: refused
  } datas[] = {{"2026-01-31", "2026-01-31T00:00:00Z"},
               {"2026-01-31T08:30", "2026-01-31T08:30:00Z"},
               {"2026-01-31T08:30:15Z", "2026-01-31T08:30:15Z"},
               {"2026-01-31 08:30", "2026-01-31T08:30:00Z"},
               {"31/01/2026", ""},
               {"2026-13-01", ""},
               {"2026-01-31T24:00", ""},
               {"ontem", ""},
               {"", ""}};
  for (const auto& d : datas) EXPECT_EQ(cli::InicioDoPeriodo(d.texto), d.inicio) << d.texto;
}

}  // namespace
}  // namespace zq417
