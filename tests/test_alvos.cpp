// How the command line reads its printers: ADDRESS[:PORT] and the lines of a targets file.
#include <gtest/gtest.h>

#include "cli/Alvo.h"

namespace zq417::cli {
namespace {

TEST(InterpretaAlvos, UmAlvoPorLinhaSemBrancosNemComentarios) {
  const std::string texto =
      "# oficina 2\n"
      "10.0.0.7:50000\n"
      "\n"
      "   \t\r\n"
      "  10.0.0.8 \t\r\n"
      "\t# desligada: 10.0.0.9\n"
      "10.0.0.10:5000#1";  // no newline at the end; '#' past the start is part of the target
  EXPECT_EQ(InterpretaAlvos(texto),
            (std::vector<std::string>{"10.0.0.7:50000", "10.0.0.8", "10.0.0.10:5000#1"}));
}

TEST(InterpretaAlvos, TextoVazioNaoDaAlvo) {
  EXPECT_TRUE(InterpretaAlvos("").empty());
  EXPECT_TRUE(InterpretaAlvos("\n\n# só comentário\n").empty());
}

TEST(InterpretaEnderecoTcp, PortaPadraoOuDeUmAte65535) {
  const auto padrao = InterpretaEnderecoTcp("10.0.0.7");
  ASSERT_TRUE(padrao);
  EXPECT_EQ(padrao->endereco, "10.0.0.7");
  EXPECT_EQ(padrao->porta, PortaTcpPadrao);

  const auto comPorta = InterpretaEnderecoTcp("10.0.0.7:65535");
  ASSERT_TRUE(comPorta);
  EXPECT_EQ(comPorta->endereco, "10.0.0.7");
  EXPECT_EQ(comPorta->porta, 65535);

  for (const char* errado : {"10.0.0.7:", "10.0.0.7:0", "10.0.0.7:65536", "10.0.0.7:-1",
                             "10.0.0.7:80x", "10.0.0.7: 80", "10.0.0.7:99999999999"})
    EXPECT_FALSE(InterpretaEnderecoTcp(errado)) << errado;
}

}  // namespace
}  // namespace zq417::cli
