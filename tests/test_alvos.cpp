// How the command line reads its printers: ADDRESS[:PORT], the lines of a targets file, and the
// targets of a run checked together before anything is sent.
#include <gtest/gtest.h>

#include "cli/Alvo.h"
#include "link/EnderecoIpv4.h"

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
  EXPECT_EQ(
      InterpretaAlvos(texto),
      (std::vector<LinhaDeAlvo>{{2, "10.0.0.7:50000"}, {5, "10.0.0.8"}, {7, "10.0.0.10:5000#1"}}));
  EXPECT_TRUE(InterpretaAlvos("").empty());
  EXPECT_TRUE(InterpretaAlvos("\n\n# só comentário\n").empty());
  // An editor's byte-order mark is not part of the first line, nor does it hide a comment; one
  // anywhere else is part of its line (and makes it no address).
  EXPECT_EQ(InterpretaAlvos("\xEF\xBB\xBF"
                            "10.0.0.7\r\n10.0.0.8"),
            (std::vector<LinhaDeAlvo>{{1, "10.0.0.7"}, {2, "10.0.0.8"}}));
  EXPECT_TRUE(InterpretaAlvos("\xEF\xBB\xBF# só comentário\n").empty());
  EXPECT_EQ(InterpretaAlvos("10.0.0.7\n\xEF\xBB\xBF"
                            "10.0.0.8"),
            (std::vector<LinhaDeAlvo>{{1, "10.0.0.7"},
                                      {2,
                                       "\xEF\xBB\xBF"
                                       "10.0.0.8"}}));
}

// An address is kept in its one written form, so that two spellings of one printer are one
// printer; what can be no printer's address is refused, saying why. The loopback network, where
// the tests' and the demonstration's emulated printers are, is a printer's.
TEST(InterpretaEnderecoTcp, FormaUnicaPortaEEnderecosDeUmaImpressora) {
  const struct {
    const char* texto;
    const char* endereco;  // null: refused
    int porta;
    const char* motivo;  // a part of the refusal
  } casos[] = {
      {"10.0.0.7", "10.0.0.7", PortaTcpPadrao, ""},
      {"10.0.0.7:65535", "10.0.0.7", 65535, ""},
      {"127.000.000.001:0050000", "127.0.0.1", 50000, ""},
      {"127.255.255.254:1", "127.255.255.254", 1, ""},
      {"010.001.000.007", "10.1.0.7", PortaTcpPadrao, ""},
      {"223.255.255.255", "223.255.255.255", PortaTcpPadrao, ""},
      {"0.0.0.0:50000", nullptr, 0, "0.0.0.0 não é o endereço de uma impressora"},
      {"000.000.000.000", nullptr, 0, "0.0.0.0 não é o endereço de uma impressora"},
      {"0.1.2.3", nullptr, 0, "0.1.2.3 não é o endereço de uma impressora"},
      {"224.0.0.1", nullptr, 0, "224.0.0.1 é um endereço de multicast"},
      {"239.255.255.250:1900", nullptr, 0, "multicast"},
      {"255.255.255.255", nullptr, 0, "255.255.255.255 é o endereço de broadcast"},
      {"240.0.0.1", nullptr, 0, "240.0.0.1 é um endereço reservado"},
      {"10.0.0.7:", nullptr, 0, "endereço inválido: 10.0.0.7: (use ENDEREÇO[:PORTA])"},
      {"10.0.0.7:0", nullptr, 0, "endereço inválido"},
      {"10.0.0.7:65536", nullptr, 0, "endereço inválido"},
      {"10.0.0.7:-1", nullptr, 0, "endereço inválido"},
      {"10.0.0.7:80x", nullptr, 0, "endereço inválido"},
      {"10.0.0.7: 80", nullptr, 0, "endereço inválido"},
      {"10.0.0.7:99999999999", nullptr, 0, "endereço inválido"},
      {"impressora.local", nullptr, 0, "endereço inválido: impressora.local"},
      // A no-break space pasted after the address: shown, not hidden.
      {"10.0.0.7\xC2\xA0", nullptr, 0, "endereço inválido: 10.0.0.7\\u00A0 (use"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    std::string motivo;
    const auto e = InterpretaEnderecoTcp(c.texto, &motivo);
    if (c.endereco) {
      ASSERT_TRUE(e) << motivo;
      EXPECT_EQ(e->endereco, c.endereco);
      EXPECT_EQ(e->porta, c.porta);
      const auto d = DestinoTcp(c.texto);
      ASSERT_TRUE(d);
      EXPECT_EQ(d->texto, std::string(c.endereco) + ":" + std::to_string(c.porta));
    } else {
      EXPECT_FALSE(e);
      EXPECT_NE(motivo.find(c.motivo), std::string::npos) << motivo;
      // An address that can be no printer's is refused by the link by the same rule, whoever
      // hands it over (the window's "Conectar" too).
      const auto semPorta = std::string(c.texto).substr(0, std::string(c.texto).rfind(':'));
      if (const auto bytes = InterpretaIpv4(semPorta);
          bytes && !ProblemaDoEndereco(*bytes).empty()) {
        std::string doLink;
        EXPECT_FALSE(EnderecoDeImpressora(semPorta, doLink));
        EXPECT_EQ(doLink, motivo);
      }
    }
  }
}

// Every bad target of a run is told, with the targets file's name and line, before anything is
// sent; the same printer twice, however written, is one of them.
TEST(ReuneAlvos, CadaAlvoRuimComArquivoELinha) {
  const struct {
    const char* nome;
    std::vector<std::string> tcp;
    std::string texto;  // of "frota.txt"
    std::vector<std::string> destinos;
    std::vector<std::string> erros;
    std::vector<std::size_t> linhas;
  } casos[] = {
      {"tudo certo, com marca de ordem e fins de linha do Windows",
       {"10.0.0.1"},
       "\xEF\xBB\xBF# loja\r\n10.0.0.2:50001\r\n10.0.0.3\r\n",
       {"10.0.0.1:50000", "10.0.0.2:50001", "10.0.0.3:50000"},
       {},
       {}},
      {"a mesma impressora em duas grafias, na mesma lista",
       {"127.0.0.1:6000", "127.000.000.001:6000"},
       "",
       {"127.0.0.1:6000"},
       {"--tcp: a impressora 127.0.0.1:6000 já foi dada em --tcp 127.0.0.1:6000: cada impressora "
        "uma vez só"},
       {0}},
      {"uma linha repetida, e a porta padrão escrita",
       {},
       "10.0.0.7\n10.0.0.8\n10.0.0.7:50000\n",
       {"10.0.0.7:50000", "10.0.0.8:50000"},
       {"frota.txt:3: a impressora 10.0.0.7:50000 já foi dada na linha 1 de frota.txt: cada "
        "impressora uma vez só"},
       {3}},
      {"um --tcp repetido no arquivo",
       {"10.0.0.9:7000"},
       "\n10.0.0.9:7000\n",
       {"10.0.0.9:7000"},
       {"frota.txt:2: a impressora 10.0.0.9:7000 já foi dada em --tcp 10.0.0.9:7000: cada "
        "impressora uma vez só"},
       {2}},
      {"cada linha ruim, e não só a primeira",
       {},
       "0.0.0.0:5000\n10.0.0.1\nimpressora\x1b[2J\n10.0.0.2\xe2\x80\x8b\n224.0.0.1\n",
       {"10.0.0.1:50000"},
       {"frota.txt:1: 0.0.0.0 não é o endereço de uma impressora (0.0.0.0/8 não designa outro "
        "computador)",
        "frota.txt:3: endereço inválido: impressora\\x1B[2J (use ENDEREÇO[:PORTA])",
        "frota.txt:4: endereço inválido: 10.0.0.2\\u200B (use ENDEREÇO[:PORTA])",
        "frota.txt:5: 224.0.0.1 é um endereço de multicast, não o de uma impressora"},
       {1, 3, 4, 5}},
      {"--tcp 0.0.0.0", {"0.0.0.0:5000"}, "", {}, {"--tcp: 0.0.0.0 não é o endereço"}, {0}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const AlvosDaExecucao alvos =
        ReuneAlvosDoTexto(c.tcp, c.texto.empty() ? "" : "frota.txt", c.texto);
    std::vector<std::string> destinos;
    for (const Destino& d : alvos.destinos) destinos.push_back(d.texto);
    EXPECT_EQ(destinos, c.destinos);
    ASSERT_EQ(alvos.erros.size(), c.erros.size());
    for (std::size_t i = 0; i < c.erros.size(); ++i) {
      EXPECT_EQ(alvos.erros[i].mensagem.rfind(c.erros[i], 0), 0u) << alvos.erros[i].mensagem;
      EXPECT_EQ(alvos.erros[i].linha, c.linhas[i]);
      EXPECT_EQ(alvos.erros[i].arquivo, c.linhas[i] > 0 ? "frota.txt" : "");
    }
  }
}

}  // namespace
}  // namespace zq417::cli
