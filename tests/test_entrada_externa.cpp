// What comes from outside the program: a file is opened without blocking and the handle opened is
// what is judged and read, never a name looked at first; what is shown of a text is escaped, its
// invisible characters too. On Linux and, as a Windows program, under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "common/Arquivos.h"
#include "common/Caminhos.h"
#include "common/Citacao.h"
#include "tests/apoio/Ambiente.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace zq417 {
namespace {

namespace fs = std::filesystem;
using Octetos = std::vector<std::uint8_t>;

#ifdef _WIN32
// The system's null device: no file on a disk.
const fs::path Dispositivo = "NUL";
// A name longer than the system takes is a failure of its own on POSIX (ENAMETOOLONG); Windows
// says such a file is not there.
constexpr bool NomeLongoEhErro = false;
#else
const fs::path Dispositivo = "/dev/null";
constexpr bool NomeLongoEhErro = true;
#endif

// Each kind of thing a name can open, read as a file from outside would be. A FIFO is handed over
// directly, as a race would swap one in between a look at the name and its opening: the open must
// neither block nor read it.
TEST(ArquivoDeFora, AbertoEntaoConferidoPeloDescritor) {
  const fs::path pasta = teste::PastaDoTeste("zq417-arquivos");
  teste::GravaBytes(pasta / "comum", Octetos{1, 2, 3});
  teste::GravaBytes(pasta / "vazio", {});
  teste::GravaBytes(pasta / "onze", Octetos(11, 7));
  fs::create_directories(pasta / "pasta");
  const bool fifo = teste::CriaFifo(pasta / "fifo");
  const bool ligacao = teste::LigaAoNulo(pasta / "ligado-ao-nulo");
  const struct {
    const char* nome;
    fs::path caminho;
    bool existe;  // false: not on this system
    ProblemaArquivo problema;
    std::string motivo;  // its start
    Octetos bytes;
  } casos[] = {
      {"comum", pasta / "comum", true, ProblemaArquivo::Nenhum, "", {1, 2, 3}},
      {"vazio", pasta / "vazio", true, ProblemaArquivo::Nenhum, "", {}},
      {"ausente", pasta / "nao-ha", true, ProblemaArquivo::Ausente, "não encontrado", {}},
      {"numa pasta que é arquivo",
       pasta / "comum" / "x",
       true,
       ProblemaArquivo::Ausente,
       "não encontrado",
       {}},
      {"pasta", pasta / "pasta", true, ProblemaArquivo::Pasta, "é uma pasta, não um arquivo", {}},
      {"grande demais",
       pasta / "onze",
       true,
       ProblemaArquivo::Grande,
       "tem 11 bytes; o máximo é 10",
       {}},
      {"dispositivo",
       Dispositivo,
       true,
       ProblemaArquivo::NaoComum,
       "não é um arquivo comum (é um dispositivo, um FIFO ou um soquete)",
       {}},
      {"FIFO sem quem escreva",
       pasta / "fifo",
       fifo,
       ProblemaArquivo::NaoComum,
       "não é um arquivo comum",
       {}},
      {"ligação a um dispositivo",
       pasta / "ligado-ao-nulo",
       ligacao,
       ProblemaArquivo::NaoComum,
       "não é um arquivo comum",
       {}},
      {"nome longo demais",
       pasta / std::string(300, 'a'),
       NomeLongoEhErro,
       ProblemaArquivo::Ilegivel,
       "não pôde ser aberto (",
       {}},
  };
  for (const auto& c : casos) {
    if (!c.existe) continue;
    SCOPED_TRACE(c.nome);
    ArquivoAberto a = ArquivoAberto::Abre(c.caminho, ModoArquivo::Leitura, 10);
    EXPECT_EQ(a.Problema(), c.problema);
    EXPECT_EQ(a.Motivo().rfind(c.motivo, 0), 0u) << a.Motivo();
    EXPECT_EQ(a.Aberto(), c.problema == ProblemaArquivo::Nenhum);
    const auto bytes = a.LeTudo(10);
    EXPECT_EQ(bytes.has_value(), c.problema == ProblemaArquivo::Nenhum);
    if (bytes) {
      EXPECT_EQ(*bytes, c.bytes);
    }
    // The whole-file reader says the same.
    std::string motivo;
    ProblemaArquivo problema{};
    EXPECT_EQ(LeArquivo(c.caminho, 10, motivo, &problema).has_value(), bytes.has_value());
    EXPECT_EQ(problema, c.problema);
    if (!bytes) {
      EXPECT_EQ(motivo, a.Motivo());
    }
  }
  fs::remove_all(pasta);
}

// What is read is what was opened, bounded: a file that grows past its bound after it was opened
// is told apart, never read whole.
TEST(ArquivoDeFora, CresceuDepoisDeAberto) {
  const fs::path pasta = teste::PastaDoTeste("zq417-arquivos");
  teste::GravaBytes(pasta / "cresce", Octetos(5, 1));
  ArquivoAberto a = ArquivoAberto::Abre(pasta / "cresce", ModoArquivo::Leitura, 10);
  ASSERT_TRUE(a.Aberto());
  EXPECT_EQ(a.Tamanho(), 5u);
  std::ofstream(pasta / "cresce", std::ios::binary | std::ios::app) << std::string(10, 'x');
  EXPECT_FALSE(a.LeTudo(10));
  EXPECT_EQ(a.Motivo(), "mudou enquanto era lido");
  a = ArquivoAberto();
  fs::remove_all(pasta);
}

// A file to append to is created when missing, for this user alone, and anything but a regular
// file in its place is refused at once.
TEST(ArquivoDeFora, AcrescimoSoNumArquivoComum) {
  const fs::path pasta = teste::PastaDoTeste("zq417-arquivos");
  {
    const ArquivoAberto novo = ArquivoAberto::Abre(pasta / "novo", ModoArquivo::Acrescimo, 0);
    EXPECT_TRUE(novo.Aberto()) << novo.Motivo();
  }
  EXPECT_TRUE(fs::is_regular_file(pasta / "novo"));
#ifndef _WIN32
  struct stat estado {};
  ASSERT_EQ(::stat((pasta / "novo").c_str(), &estado), 0);
  EXPECT_EQ(estado.st_mode & 0777, 0600u);
#endif
  EXPECT_EQ(ArquivoAberto::Abre(pasta, ModoArquivo::Acrescimo, 0).Problema(),
            ProblemaArquivo::Pasta);
  EXPECT_EQ(ArquivoAberto::Abre(Dispositivo, ModoArquivo::Acrescimo, 0).Problema(),
            ProblemaArquivo::NaoComum);
  if (teste::CriaFifo(pasta / "fifo")) {
    EXPECT_EQ(ArquivoAberto::Abre(pasta / "fifo", ModoArquivo::Acrescimo, 0).Problema(),
              ProblemaArquivo::NaoComum);
  }
  fs::remove_all(pasta);
}

// Text from outside as a message shows it: control bytes, bytes that are not UTF-8 (overlong
// forms and surrogates among them) and characters that show nothing come back escaped; letters of
// any script and emoji, joined ones too, pass as they are; a long text is cut.
TEST(Citacao, EscapaOQueNaoSeVe) {
  const struct {
    std::string texto;
    std::string citacao;
  } casos[] = {
      {"10.0.0.7", "10.0.0.7"},
      {"Usuários/técnico/打印机", "Usuários/técnico/打印机"},
      {"\x1b[2J", "\\x1B[2J"},
      {"a\x7f"
       "b",
       "a\\x7Fb"},
      {"c\xf3pia", "c\\xF3pia"},
      {"\xc2\x85", "\\xC2\\x85"},                    // a C1 control
      {"\xc0\xae", "\\xC0\\xAE"},                    // an overlong '.'
      {"\xe0\x80\xae", "\\xE0\\x80\\xAE"},           // another
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
      {"10.0.0.7\xc2\xa0", "10.0.0.7\\u00A0"},       // no-break space
      {"\xe2\x80\x8b"
       "10",
       "\\u200B10"},  // zero-width space
      {"\xef\xbb\xbf"
       "10",
       "\\uFEFF10"},  // a byte-order mark inside a text
      {"abc\xe2\x80\xae"
       "fdp.exe",
       "abc\\u202Efdp.exe"},                                         // right-to-left override
      {"x\xe2\x81\xa0y", "x\\u2060y"},                               // word joiner
      {"\xf3\xa0\x80\x81", "\\U000E0001"},                           // a tag
      {"\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9", "👨\u200d👩"},  // an emoji sequence
      {"a\xe2\x80\x8d"
       "b",
       "a\\u200Db"},  // a joiner that joins nothing
  };
  for (const auto& c : casos) EXPECT_EQ(Citacao(c.texto), c.citacao) << c.citacao;
  EXPECT_EQ(Citacao(std::string(100, 'a'), 5), "aaaaa…");
  EXPECT_EQ(Citacao(std::string(3, '\x1b'), 2), "\\x1B\\x1B…");
  // A path as messages show it: escaped, not cut short at a quotation's length.
  const std::string longo = std::string(200, 'p') + "c\x1bpia";
  EXPECT_EQ(CaminhoCitado(CaminhoDeTexto(longo)), std::string(200, 'p') + "c\\x1Bpia");
}

}  // namespace
}  // namespace zq417
