// Identification against a scripted printer on a fake serial port, with the fake clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ident/Identificacao.h"
#include "protocol/Pacotes.h"
#include "tests/apoio/PortaFalsa.h"
#include "tests/apoio/RelogioFalso.h"

namespace zq417 {
namespace {

using teste::Bytes;
using teste::BytesDe;

// The version reply: one byte, the 8-character version, 3 bytes, the 19-byte date field.
Bytes RespostaVersao(std::string_view versao, std::string_view data) {
  // Nothing is padded or cut here: the layout holds only when versao has 8 characters and data 19.
  // The version then fills bytes 1 to 8, the separator 9 to 11 and the date 12 to 30, 31 bytes in
  // all.
  Bytes r = BytesDe(":");
  r.insert(r.end(), versao.begin(), versao.end());
  for (const char c : std::string_view(" - ")) r.push_back(static_cast<std::uint8_t>(c));
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

// A printer that answers each query from a list; nullopt is silence.
struct ImpressoraRoteirizada {
  std::vector<std::optional<Bytes>> modelo{BytesDe(":20001"), BytesDe(":20001")};
  std::optional<Bytes> versao = RespostaVersao("03.10.00", "01/02/2016 10:20:30");
  int consultasModelo = 0, consultasVersao = 0;

  // The handler keeps this object and roteiro by reference, so both must outlive its use.
  // Assigning a fresh RoteiroSerial drops the handler, and Liga has to be called again.
  void Liga(teste::RoteiroSerial& roteiro) {
    roteiro.impressora = [this, &roteiro](const Bytes& pacote) {
      std::optional<Bytes> resposta;
      if (pacote == Bytes(ConsultaModelo.begin(), ConsultaModelo.end())) {
        // The count goes up for every model query, answered or not; one past the end of the list
        // meets silence.
        const auto i = static_cast<std::size_t>(consultasModelo++);
        if (i < modelo.size()) resposta = modelo[i];
      } else if (pacote == Bytes(ConsultaVersao.begin(), ConsultaVersao.end())) {
        ++consultasVersao;
        resposta = versao;
      }
      if (resposta) roteiro.Responde(*resposta);
    };
  }
};

// Fixture joining the fake port, the fake clock and the scripted printer. id and relogio carry
// over from one Roda to the next within a test, which is how a later run can be checked against
// what an earlier one left.
class Identifica : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(link->AbrePorta("COMX", 9600), 1); }
  bool Roda() {
    // Bound on each run, because the table tests replace roteiro between runs.
    impressora.Liga(roteiro);
    return IdentificaImpressora(*link, relogio, id);
  }

  teste::RoteiroSerial roteiro;
  // Declared after roteiro, so the script exists before the link is built on it and is destroyed
  // after it.
  std::unique_ptr<PrinterLink> link = teste::LinkFalso(roteiro);
  teste::RelogioFalso relogio;
  ImpressoraRoteirizada impressora;
  Identificacao id;
};

// The whole exchange: two model queries (1B C3), one version query (1B C7), three pauses of 100
// and a single purge. The update is on offer because the printer's date, in 2016, is before the
// catalogue's.
TEST_F(Identifica, PerguntaModeloDuasVezesEVersaoUmaComAsPausas) {
  ASSERT_TRUE(Roda());
  EXPECT_EQ(roteiro.escrito, (Bytes{0x1B, 0xC3, 0x1B, 0xC3, 0x1B, 0xC7}));
  EXPECT_EQ(relogio.pausas, (std::vector<long>{100, 100, 100}));
  EXPECT_EQ(roteiro.limpezas, 1);
  EXPECT_EQ(id.ModeloDetectado, 20001);
  EXPECT_EQ(id.NomeModelo, "ZQ417 L");
  EXPECT_EQ(id.Versao(), "03.10.00");
  EXPECT_EQ(id.Data(), "01/02/2016 10:20:30");
  EXPECT_EQ(id.DataCurta(), "01/02/2016");
  EXPECT_TRUE(id.AtualizacaoDisponivel());
}

// Compared with IdentificaImpressora alone, detection adds one pause of 200 ahead of the others
// and one more purge, hence two.
TEST_F(Identifica, DeteccaoPurgaEsperaDuzentosAntes) {
  impressora.Liga(roteiro);
  ASSERT_EQ(ExecutaDeteccao(*link, relogio, id), Deteccao::Identificada);
  EXPECT_EQ(relogio.pausas, (std::vector<long>{200, 100, 100, 100}));
  EXPECT_EQ(roteiro.limpezas, 2);
}

// Only the second model reply decides: silence, garbage or the unknown code 20004 in the first
// still ends in 20003.
TEST_F(Identifica, PrimeiraRespostaDoModeloNaoConta) {
  const struct {
    const char* nome;
    std::optional<Bytes> primeira;
  } casos[] = {
      {"silêncio", std::nullopt}, {"lixo", Bytes{0xA5, 0x5A, 0xFF}}, {":20004", BytesDe(":20004")}};
  for (const auto& c : casos) {
    roteiro = {};
    impressora = {};
    impressora.modelo = {c.primeira, BytesDe(":20003")};
    EXPECT_TRUE(Roda()) << c.nome;
    EXPECT_EQ(id.ModeloDetectado, 20003) << c.nome;
  }
}

// What each failure leaves behind, starting from an earlier successful identification.
TEST_F(Identifica, FalhasDeixamOsResultadosComoATabelaManda) {
  const struct {
    const char* nome;
    std::vector<std::optional<Bytes>> modelo;
    std::optional<Bytes> versao;
    std::deque<int> escritas;  // how much each write takes: -1 fails
    // 20003 is the model from the earlier run; 20002 appears where both model queries went
    // through, since the model is stored before the version is asked for.
    std::int32_t modeloDepois;
    const char* nomeDepois;
    // Failed writes count too: {2, -1} is one whole two-byte query and one failure, so 2.
    std::size_t escritasFeitas;
  } casos[] = {
      {"modelo desconhecido",
       {BytesDe(":20001"), BytesDe(":20004")},
       RespostaVersao("09.99.99", "02/02/2016"),
       {},
       20003,
       "ZQ417 ETH",
       2},
      // The first reply is still in the area: it must not pass for the second.
      {"segunda resposta do modelo não veio",
       {BytesDe(":20002"), std::nullopt},
       RespostaVersao("09.99.99", "02/02/2016"),
       {},
       20003,
       "ZQ417 ETH",
       2},
      {"primeira consulta não foi",
       {BytesDe(":20002"), BytesDe(":20002")},
       RespostaVersao("09.99.99", "02/02/2016"),
       {-1},
       20003,
       "ZQ417 ETH",
       1},
      {"segunda consulta não foi",
       {BytesDe(":20002"), BytesDe(":20002")},
       RespostaVersao("09.99.99", "02/02/2016"),
       {2, -1},
       20003,
       "ZQ417 ETH",
       2},
      {"consulta de versão não foi",
       {BytesDe(":20002"), BytesDe(":20002")},
       RespostaVersao("09.99.99", "02/02/2016"),
       {2, 2, -1},
       20002,
       "ZQ417 H",
       3},
      {"versão não respondeu",
       {BytesDe(":20002"), BytesDe(":20002")},
       std::nullopt,
       {},
       20002,
       "ZQ417 H",
       3},
  };
  for (const auto& c : casos) {
    roteiro = {};
    impressora = {};
    impressora.modelo = {BytesDe(":20003"), BytesDe(":20003")};
    impressora.versao = RespostaVersao("03.20.00", "05/10/2017 08:00:00");
    ASSERT_TRUE(Roda());
    // Copied before the failing run, as Roda writes into the same id.
    const Identificacao antes = id;

    roteiro = {};
    impressora = {};
    impressora.modelo = c.modelo;
    impressora.versao = c.versao;
    roteiro.escritas = c.escritas;
    EXPECT_FALSE(Roda()) << c.nome;
    EXPECT_EQ(roteiro.chamadasEscrita.size(), c.escritasFeitas) << c.nome;
    EXPECT_EQ(id.ModeloDetectado, c.modeloDepois) << c.nome;
    EXPECT_EQ(id.NomeModelo, c.nomeDepois) << c.nome;
    EXPECT_EQ(id.Versao(), antes.Versao()) << c.nome;
    EXPECT_EQ(id.Data(), antes.Data()) << c.nome;
    EXPECT_EQ(id.DiferencaDatas, antes.DiferencaDatas) << c.nome;
  }
}

TEST_F(Identifica, ZeroNoMeioTerminaOTexto) {
  Bytes versao = RespostaVersao("03.1x.00", "01/02/2016 10:20:30");
  // Index 5 is the version's fifth character, the x, so "03.1" remains; index 22 is the space
  // after the date's ten characters, so the time is lost.
  versao[1 + 4] = 0;
  versao[12 + 10] = 0;
  impressora.versao = versao;
  ASSERT_TRUE(Roda());
  EXPECT_EQ(id.Versao(), "03.1");
  EXPECT_EQ(id.Data(), "01/02/2016");
}

TEST_F(Identifica, SoBytesDaVersaoEDataSaoCopiados) {
  Bytes versao = RespostaVersao("03.10.00", "01/02/2016 10:20:30");
  // Three bytes past the 31 of the reply, which must not run on into the date.
  versao.insert(versao.end(), {'X', 'Y', 'Z'});
  impressora.versao = versao;
  ASSERT_TRUE(Roda());
  EXPECT_EQ(id.Versao(), "03.10.00");
  EXPECT_EQ(id.Data(), "01/02/2016 10:20:30");
}

// Only the dates count: the catalogue's image is 04/10/2017.
TEST_F(Identifica, DiferencaDeDatasDecideAOferta) {
  // The difference is the catalogue's date minus the printer's, in seconds, with the time of day
  // ignored: 03/10/2017 23:59:59 still gives a full day, 86400. A positive difference offers the
  // update, zero or a negative one does not, and an unreadable date does. The version has no say:
  // 99.99.99 with an older date gets the offer. In the last row, 4 September to 4 October is 30
  // days, with spaces accepted for leading zeros.
  const struct {
    const char* versao;
    const char* data;
    float diferenca;  // NAN: only its sign is checked
    bool oferta;
  } casos[] = {
      {"03.20.00", "04/10/2017 10:20:30", 0, false},
      {"03.20.00", "03/10/2017 23:59:59", 86400, true},
      {"03.20.00", "05/10/2017 00:00:00", -86400, false},
      {"99.99.99", "03/10/2017         ", 86400, true},
      {"01.00.00", "04/10/2018 00:00:00", NAN, false},
      {"03.20.00", "                   ", NAN, true},
      {"03.20.00", "ab/cd/efgh 00:00:00", NAN, true},
      {"03.20.00", " 4/ 9/2017xxxxxxxxx", 30 * 86400, true},
  };
  for (const auto& c : casos) {
    roteiro = {};
    impressora = {};
    impressora.versao = RespostaVersao(c.versao, c.data);
    ASSERT_TRUE(Roda()) << c.data;
    // NAN equals nothing, itself included, so comparing it would fail every such row.
    if (!std::isnan(c.diferenca)) {
      EXPECT_EQ(id.DiferencaDatas, c.diferenca) << c.data;
    }
    EXPECT_EQ(id.AtualizacaoDisponivel(), c.oferta) << c.data;
  }
}

}  // namespace
}  // namespace zq417
