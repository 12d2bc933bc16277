// The serial side of the link over a real pseudo-terminal.
#include <gtest/gtest.h>

#include "link/PrinterLink.h"
#include "tests/apoio/PortaFalsa.h"
#include "tests/apoio/Pty.h"

namespace zq417 {
namespace {

using namespace std::chrono_literals;
using teste::Bytes;

// The link opens the terminal's path as a real serial port while the test plays the device through
// pty, writing replies and reading what was sent. The 0xEE filling shows which bytes of destino a
// read left alone.
class LinkPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(link.AbrePorta(pty.Caminho(), 9600), 1);
    destino.fill(0xEE);
  }
  bool Intacto(int desde) {
    return std::all_of(destino.begin() + desde, destino.end(), [](auto b) { return b == 0xEE; });
  }

  // Declared before link so that it is destroyed after it: the terminal outlasts the port opened
  // on it.
  teste::Pty pty;
  PrinterLink link;
  AreaResposta destino{};
};

TEST_F(LinkPty, RespostasDeVariosTamanhos) {
  // Sizes on both sides of the 64-byte read: 64 fills one read exactly, 65 needs a second for one
  // byte, and 200 takes three full reads and 8 bytes more.
  const struct { int tamanho; } casos[] = {{1}, {2}, {63}, {64}, {65}, {70}, {200}};
  for (const auto& c : casos) {
    Bytes resposta(c.tamanho);
    // Values run from 1 to 200 at most, so none equals the 0xEE marker.
    for (int i = 0; i < c.tamanho; ++i) resposta[i] = static_cast<std::uint8_t>(i + 1);
    destino.fill(0xEE);
    pty.Escreve(resposta);
    EXPECT_EQ(link.LeResposta(destino), c.tamanho);
    EXPECT_TRUE(std::equal(resposta.begin(), resposta.end(), destino.begin())) << c.tamanho;
    EXPECT_TRUE(Intacto(c.tamanho)) << c.tamanho;
  }
  EXPECT_EQ(link.LeResposta(destino), 0) << "nothing pending";
}

TEST_F(LinkPty, RespostaCurtaSobreALongaDeixaOResto) {
  Bytes longa(40, 0x41);
  // This differs from its neighbours and sits just past the two bytes of the next reply, marking
  // where the old contents must resume.
  longa[2] = 0x42;
  pty.Escreve(longa);
  ASSERT_EQ(link.LeResposta(destino), 40);
  pty.Escreve({0x06, 0x00});
  ASSERT_EQ(link.LeResposta(destino), 2);
  EXPECT_EQ(destino[0], 0x06);
  EXPECT_EQ(destino[1], 0x00);
  EXPECT_EQ(destino[2], 0x42);
  EXPECT_TRUE(std::equal(longa.begin() + 2, longa.end(), destino.begin() + 2));
  EXPECT_TRUE(Intacto(40));
}

TEST_F(LinkPty, EnviaExatamenteOsBytes) {
  Bytes bloco(1028);
  // As 31 is odd, each 256 consecutive bytes take every value once, including the line ends and
  // control characters a terminal may otherwise translate or act on.
  for (std::size_t i = 0; i < bloco.size(); ++i) bloco[i] = static_cast<std::uint8_t>(i * 31);
  EXPECT_EQ(link.EnviaDados(bloco.data(), static_cast<std::int32_t>(bloco.size())), 1);
  EXPECT_EQ(pty.Le(bloco.size(), 2s), bloco) << "raw: no byte translated, added or dropped";
}

TEST_F(LinkPty, LimpaPortaDescartaOQueNaoFoiLido) {
  pty.Escreve({0x15, 0x02});
  EXPECT_NE(link.LimpaPorta(), 0);
  EXPECT_EQ(link.LeResposta(destino), 0);
  EXPECT_TRUE(Intacto(0));
}

TEST_F(LinkPty, AparelhoQueSomePoeSeisNoves) {
  // The far end goes away while the link still has its port open; the read must count as failed,
  // which only the nines show, since the return value is 0 either way.
  pty.Fecha();
  EXPECT_EQ(link.LeResposta(destino), 0);
  EXPECT_EQ(Bytes(destino.begin(), destino.begin() + 6), Bytes(6, '9'));
  EXPECT_TRUE(Intacto(6));
}

TEST_F(LinkPty, PortaOcupadaOuInexistenteNaoAbre) {
  PrinterLink outro;
  EXPECT_EQ(outro.AbrePorta(pty.Caminho(), 9600), 0) << "the port is held exclusively";
  EXPECT_FALSE(outro.PortaAberta());
  EXPECT_EQ(outro.AbrePorta("/dev/zq417-nao-existe", 9600), 0);

  link.FechaPorta();
  // A second close in a row must do no harm.
  link.FechaPorta();
  EXPECT_FALSE(link.PortaAberta());
  // The same object opens the port after two failed attempts, so a failure leaves it usable.
  EXPECT_EQ(outro.AbrePorta(pty.Caminho(), 9600), 1) << "free again once closed";
}

TEST_F(LinkPty, RTSNumPseudoTerminalFalhaSemEfeito) {
  // A pty has no modem lines: the call reports failure and the port stays usable.
  EXPECT_EQ(link.SinalRTS(1), 0);
  pty.Escreve({0x06, 0x00});
  EXPECT_EQ(link.LeResposta(destino), 2);
}

}  // namespace
}  // namespace zq417
