// The link's serial reads and writes against a scripted port: what a read leaves in the
// destination, what a failed read does, the write loop.
#include <gtest/gtest.h>

#include "link/PrinterLink.h"
#include "tests/apoio/PortaFalsa.h"

namespace zq417 {
namespace {

using teste::Bytes;

// Each test queues replies or write results in roteiro, drives the link opened on that scripted
// port, then checks the return value, the calls recorded and the bytes in destino. The area starts
// filled with 0xEE, so a byte the link did not write can be told apart.
class LinkSerialFalso : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(link->AbrePorta("COMX", 9600), 1);
    destino.fill(0xEE);
  }
  // Values wrap at 256: in Serie(1028, 0) byte 255 is 255 and byte 256 is 0 again.
  Bytes Serie(int n, std::uint8_t primeiro) {
    Bytes b(n);
    for (int i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(primeiro + i);
    return b;
  }
  bool RestoIntacto(int desde) {
    return std::all_of(destino.begin() + desde, destino.end(), [](auto b) { return b == 0xEE; });
  }

  // Must stay declared before link, which is built from it and goes on using it: members are built
  // in this order and destroyed in reverse.
  teste::RoteiroSerial roteiro;
  std::unique_ptr<PrinterLink> link = teste::LinkFalso(roteiro);
  AreaResposta destino{};
};

TEST_F(LinkSerialFalso, RespostaEmPedacosTerminaNaPrimeiraLeituraVazia) {
  // 70 bytes at once: reads of 64 and 6, then an empty one.
  roteiro.Responde(Serie(70, 1));
  EXPECT_EQ(link->LeResposta(destino), 70);
  // A short read does not end the reply: after the 6 bytes the link asks for 64 again, and stops
  // when that read brings nothing.
  EXPECT_EQ(roteiro.pedidosLeitura, (std::vector<int>{64, 64, 64}));
  EXPECT_TRUE(std::equal(destino.begin(), destino.begin() + 70, Serie(70, 1).begin()));
  EXPECT_TRUE(RestoIntacto(70));
}

TEST_F(LinkSerialFalso, RespostaCurtaDeixaORestoDaAnterior) {
  roteiro.Responde(Serie(40, 100));
  roteiro.Responde(Bytes{0x06, 0x00});
  EXPECT_EQ(link->LeResposta(destino), 40);
  EXPECT_EQ(link->LeResposta(destino), 2);
  EXPECT_EQ(destino[0], 0x06);
  EXPECT_EQ(destino[1], 0x00);
  // Bytes 2 to 39 still hold 102 to 139 from the first reply, so only the returned length says
  // where the new one ends.
  EXPECT_TRUE(std::equal(destino.begin() + 2, destino.begin() + 40, Serie(40, 100).begin() + 2));
  EXPECT_TRUE(RestoIntacto(40));
}

TEST_F(LinkSerialFalso, NadaPendenteNaoTocaODestino) {
  EXPECT_EQ(link->LeResposta(destino), 0);
  EXPECT_EQ(roteiro.pedidosLeitura.size(), 1u);
  EXPECT_TRUE(RestoIntacto(0));
}

TEST_F(LinkSerialFalso, LeituraQueFalhaPoeSeisNovesEPerdeOQueJuntou) {
  // Queued directly, not through Responde, so that the failure (nullopt) comes right after the 10
  // bytes with no empty read between them.
  roteiro.leituras.emplace_back(Serie(10, 1));
  roteiro.leituras.emplace_back(std::nullopt);
  EXPECT_EQ(link->LeResposta(destino), 0);
  // The return value is 0 here just as when nothing is pending; the six '9' characters are what
  // tells a failure from silence.
  EXPECT_EQ(Bytes(destino.begin(), destino.begin() + 6), Bytes(6, '9'));
  EXPECT_TRUE(RestoIntacto(6)) << "the 10 bytes gathered before the failure are dropped";
}

TEST_F(LinkSerialFalso, RespostaLongaParaEm4096EEntregaOs1024Primeiros) {
  const Bytes longa = [] {
    Bytes b(5000);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7);
    return b;
  }();
  roteiro.Responde(longa);
  EXPECT_EQ(link->LeResposta(destino), TamAcumula);
  EXPECT_TRUE(std::equal(destino.begin(), destino.end(), longa.begin()));
  // What lay beyond 4096 bytes waits for the next read.
  AreaResposta segundo{};
  // 5000 - 4096 leaves 904 bytes.
  EXPECT_EQ(link->LeResposta(segundo), 5000 - TamAcumula);
  EXPECT_TRUE(std::equal(segundo.begin(), segundo.begin() + (5000 - TamAcumula),
                         longa.begin() + TamAcumula));
}

TEST_F(LinkSerialFalso, EscritaEmDuasPartesPedeSoOQueFalta) {
  const Bytes quadro = Serie(1028, 0);
  // The port takes 600 of the 1028 bytes, so the second call must carry the other 428. With no
  // scripted result left, it accepts all it is given.
  roteiro.escritas = {600};
  EXPECT_EQ(link->EnviaDados(quadro.data(), 1028), 1);
  ASSERT_EQ(roteiro.chamadasEscrita.size(), 2u);
  EXPECT_EQ(roteiro.chamadasEscrita[1], Bytes(quadro.begin() + 600, quadro.end()));
  EXPECT_EQ(roteiro.escrito, quadro);
}

TEST_F(LinkSerialFalso, EscritaQueNaoAndaOuFalhaDevolveZeroNaHora) {
  // No progress, an error, and progress that stops: in the last case 10 of 100 bytes go out, the
  // next write takes none, and the result is still 0 after two calls.
  for (const std::deque<int>& escritas :
       {std::deque<int>{0}, std::deque<int>{-1}, std::deque<int>{10, 0}}) {
    roteiro.escritas = escritas;
    roteiro.chamadasEscrita.clear();
    const Bytes quadro = Serie(100, 0);
    EXPECT_EQ(link->EnviaDados(quadro.data(), 100), 0);
    EXPECT_EQ(roteiro.chamadasEscrita.size(), escritas.size())
        << "no further write after a failure";
  }
  EXPECT_EQ(link->EnviaDados(nullptr, 0), 1) << "nothing to write is a success";
}

TEST_F(LinkSerialFalso, SemPortaAbertaNadaAcontece) {
  link->FechaPorta();
  EXPECT_FALSE(roteiro.aberta);
  EXPECT_FALSE(link->PortaAberta());
  // A reply is waiting, so the 0 below comes from the closed port and not from an empty one.
  roteiro.Responde(Bytes{1, 2});
  EXPECT_EQ(link->LeResposta(destino), 0);
  EXPECT_TRUE(RestoIntacto(0));
  const Bytes dados{1, 2};
  EXPECT_EQ(link->EnviaDados(dados.data(), 2), 0);
  EXPECT_EQ(link->LimpaPorta(), 0);
  EXPECT_EQ(link->SinalRTS(0), 0);
  EXPECT_EQ(link->FechaPorta(), 0);
  EXPECT_FALSE(link->PortaAberta());
}

TEST_F(LinkSerialFalso, AberturaQueFalhaDeixaSemPorta) {
  // A null port from the opener counts as a failed open, even though no reason is written to the
  // string.
  PrinterLink recusa([](const std::string&, std::uint32_t, std::string*) { return nullptr; });
  EXPECT_EQ(recusa.AbrePorta("COM3", 9600), 0);
  EXPECT_FALSE(recusa.PortaAberta());
}

}  // namespace
}  // namespace zq417
