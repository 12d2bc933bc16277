// The identification machine against a scripted printer: a reply script in, the exact list of
// actions out, and the results it leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "protocol/MaquinaIdentificacao.h"
#include "tests/apoio/ConducaoRoteirizada.h"

namespace zq417 {
namespace {

using teste::Bytes;
using teste::BytesDe;
using Lista = std::vector<std::string>;
using teste::operator+;

// The version reply: one byte, the 8-character version, 3 bytes, the 19-byte date field.
std::string RespostaVersao(std::string_view versao, std::string_view data) {
  return ":" + std::string(versao) + " - " + std::string(data);
}

// An earlier successful identification, which a failure must not undo past the model.
Identificacao Anterior() {
  Identificacao id;
  id.ModeloDetectado = 20003;
  id.NomeModelo = "ZQ417 ETH";
  const std::string versao = "03.20.00", data = "05/10/2017 08:00:00";
  std::copy(versao.begin(), versao.end(), id.VersaoImpr.begin());
  std::copy(data.begin(), data.end(), id.DataImpr.begin());
  id.DiferencaDatas = -86400;
  return id;
}

class MaquinaIdentifica : public ::testing::Test {
 protected:
  teste::ConducaoRoteirizada& NovoCaso() {
    conducao = std::make_unique<teste::ConducaoRoteirizada>();
    return *conducao;
  }
  Deteccao Roda(InicioIdentificacao inicio = InicioIdentificacao::Troca) {
    maquina = std::make_unique<MaquinaIdentificacao>(anterior, inicio);
    conducao->Roda(*maquina);
    return maquina->Veredito();
  }
  const Lista& Acoes() const { return conducao->acoes; }
  const Identificacao& Resultado() const { return maquina->Resultado(); }

  Identificacao anterior;
  std::unique_ptr<teste::ConducaoRoteirizada> conducao =
      std::make_unique<teste::ConducaoRoteirizada>();
  std::unique_ptr<MaquinaIdentificacao> maquina;
};

const Lista Troca = {"limpa", "escreve modelo", "pausa 100", "le", "escreve modelo", "pausa 100",
                     "le",    "escreve versao", "pausa 100", "le", "conclui"};

TEST_F(MaquinaIdentifica, PerguntaModeloDuasVezesEVersaoUmaComAsPausas) {
  ASSERT_EQ(Roda(), Deteccao::Identificada);
  EXPECT_EQ(Acoes(), Troca);
  EXPECT_EQ(conducao->escritos, (std::vector<Bytes>{{0x1B, 0xC3}, {0x1B, 0xC3}, {0x1B, 0xC7}}));
  EXPECT_EQ(Resultado().ModeloDetectado, 20001);
  EXPECT_EQ(Resultado().NomeModelo, "ZQ417 L");
  EXPECT_EQ(Resultado().Versao(), "03.10.00");
  EXPECT_EQ(Resultado().Data(), "01/02/2016 10:20:30");
  EXPECT_EQ(Resultado().DataCurta(), "01/02/2016");
  EXPECT_TRUE(Resultado().AtualizacaoDisponivel());

  // A detection pass purges and gives the printer its moment first.
  NovoCaso();
  ASSERT_EQ(Roda(InicioIdentificacao::PassagemDeDeteccao), Deteccao::Identificada);
  EXPECT_EQ(Acoes(), Lista({"limpa", "pausa 200"}) + Troca);
}

TEST_F(MaquinaIdentifica, PrimeiraRespostaDoModeloNaoConta) {
  const struct {
    const char* nome;
    const char* primeira;
  } casos[] = {{"silêncio", "silence"}, {"lixo", "hex:a55aff"}, {":20004", "text::20004"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    NovoCaso().impressora.Roteiriza({std::string("model.1=") + c.primeira, "model.2=text::20003"});
    EXPECT_EQ(Roda(), Deteccao::Identificada);
    EXPECT_EQ(Acoes(), Troca);
    EXPECT_EQ(Resultado().ModeloDetectado, 20003);
  }
}

// What each failure leaves behind, starting from an earlier successful identification: the
// exchange stops where it failed, and only a model recognised before survives it.
TEST_F(MaquinaIdentifica, FalhasDeixamOsResultadosComoATabelaManda) {
  anterior = Anterior();
  const Lista ateAVersao(Troca.begin(), Troca.begin() + 7);  // up to the version query
  const struct {
    const char* nome;
    std::vector<std::string> roteiro;  // as the emulator takes it
    int escritaIncompleta, escritaDerrubaLink;
    Deteccao veredito;
    Lista acoes;
    std::int32_t modeloDepois;
    const char* nomeDepois;
  } casos[] = {
      {"modelo desconhecido",
       {"model.2=text::20004"},
       0,
       0,
       Deteccao::NaoIdentificada,
       {"limpa", "escreve modelo", "pausa 100", "le", "escreve modelo", "pausa 100", "le",
        "conclui"},
       20003,
       "ZQ417 ETH"},
      // The first reply is still in the area: it must not pass for the second.
      {"segunda resposta do modelo não veio",
       {"model.1=text::20002", "model.2=silence"},
       0,
       0,
       Deteccao::NaoIdentificada,
       {"limpa", "escreve modelo", "pausa 100", "le", "escreve modelo", "pausa 100", "le",
        "conclui"},
       20003,
       "ZQ417 ETH"},
      {"primeira consulta não foi",
       {"model=text::20002"},
       1,
       0,
       Deteccao::NaoIdentificada,
       {"limpa", "escreve (incompleta)", "conclui"},
       20003,
       "ZQ417 ETH"},
      {"segunda consulta não foi",
       {"model=text::20002"},
       2,
       0,
       Deteccao::NaoIdentificada,
       {"limpa", "escreve modelo", "pausa 100", "le", "escreve (incompleta)", "conclui"},
       20003,
       "ZQ417 ETH"},
      {"consulta de versão não foi",
       {"model=text::20002"},
       3,
       0,
       Deteccao::NaoIdentificada,
       Lista(ateAVersao) + Lista{"escreve (incompleta)", "conclui"},
       20002,
       "ZQ417 H"},
      // Without a reply the area holds the model reply, which must not pass for a version.
      {"versão não respondeu",
       {"model=text::20002", "version=silence"},
       0,
       0,
       Deteccao::NaoIdentificada,
       Lista(ateAVersao) + Lista{"escreve versao", "pausa 100", "le", "conclui"},
       20002,
       "ZQ417 H"},
      // A link that fails gives no verdict, and keeps what it had learned.
      {"link caiu na versão",
       {"model=text::20002"},
       0,
       3,
       Deteccao::ConexaoPerdida,
       Lista(ateAVersao) + Lista{"escreve (link caiu)", "conclui"},
       20002,
       "ZQ417 H"},
      {"link caiu no modelo",
       {},
       0,
       1,
       Deteccao::ConexaoPerdida,
       {"limpa", "escreve (link caiu)", "conclui"},
       20003,
       "ZQ417 ETH"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    NovoCaso().impressora.Roteiriza(c.roteiro);
    conducao->escritaIncompleta = c.escritaIncompleta;
    conducao->escritaDerrubaLink = c.escritaDerrubaLink;
    EXPECT_EQ(Roda(), c.veredito);
    EXPECT_EQ(Acoes(), c.acoes);
    EXPECT_EQ(Resultado().ModeloDetectado, c.modeloDepois);
    EXPECT_EQ(Resultado().NomeModelo, c.nomeDepois);
    EXPECT_EQ(Resultado().Versao(), anterior.Versao());
    EXPECT_EQ(Resultado().Data(), anterior.Data());
    EXPECT_EQ(Resultado().DiferencaDatas, anterior.DiferencaDatas);
  }
}

TEST_F(MaquinaIdentifica, ZeroNoMeioTerminaOTexto) {
  std::string versao = RespostaVersao("03.1x.00", "01/02/2016 10:20:30");
  versao[1 + 4] = '\0';
  versao[12 + 10] = '\0';
  conducao->impressora.versao = versao;
  ASSERT_EQ(Roda(), Deteccao::Identificada);
  EXPECT_EQ(Resultado().Versao(), "03.1");
  EXPECT_EQ(Resultado().Data(), "01/02/2016");
}

TEST_F(MaquinaIdentifica, SoBytesDaVersaoEDataSaoCopiados) {
  conducao->impressora.versao = RespostaVersao("03.10.00", "01/02/2016 10:20:30") + "XYZ";
  ASSERT_EQ(Roda(), Deteccao::Identificada);
  EXPECT_EQ(Resultado().Versao(), "03.10.00");
  EXPECT_EQ(Resultado().Data(), "01/02/2016 10:20:30");
  EXPECT_EQ(Resultado().VersaoImpr[TamVersaoImpr], '\0');
  EXPECT_EQ(Resultado().DataImpr[TamDataImpr], '\0');
}

// Only the dates count: the catalogue's image is 04/10/2017.
TEST_F(MaquinaIdentifica, DiferencaDeDatasDecideAOferta) {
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
    SCOPED_TRACE(c.data);
    NovoCaso().impressora.versao = RespostaVersao(c.versao, c.data);
    ASSERT_EQ(Roda(), Deteccao::Identificada);
    if (!std::isnan(c.diferenca)) {
      EXPECT_EQ(Resultado().DiferencaDatas, c.diferenca);
    }
    EXPECT_EQ(Resultado().AtualizacaoDisponivel(), c.oferta);
  }
}

// Over the network each read waits for a whole text, the tag's six bytes and the version reply's
// thirty-one, or fewer ended by a line end; what the text does not hold is no text, never what an
// earlier reply left in the area.
TEST_F(MaquinaIdentifica, RedeLeTextosInteiros) {
  const struct {
    const char* nome;
    std::string etiqueta, versao;
    Deteccao veredito;
    const char* versaoLida;
    const char* dataLida;
  } casos[] = {
      {"inteiros", ":20001", RespostaVersao("03.10.00", "01/02/2016 10:20:30"),
       Deteccao::Identificada, "03.10.00", "01/02/2016 10:20:30"},
      {"versão até o fim da linha", ":20001", ":03.10.00 - 01/02/2016\r\n", Deteccao::Identificada,
       "03.10.00", "01/02/2016"},
      {"etiqueta até o fim da linha", ":2000\r\n",
       RespostaVersao("03.10.00", "01/02/2016 10:20:30"), Deteccao::NaoIdentificada, "", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    NovoCaso().rede = true;
    conducao->impressora.etiqueta = c.etiqueta;
    conducao->impressora.versao = c.versao;
    // What a serial read of the model would leave in the area, were it judged.
    std::fill(conducao->area.begin(), conducao->area.end(), std::uint8_t{'#'});
    EXPECT_EQ(Roda(), c.veredito);
    EXPECT_EQ(Resultado().Versao(), c.versaoLida);
    EXPECT_EQ(Resultado().Data(), c.dataLida);
  }
  const std::vector<int> tamanhos = {TamEtiqueta, TamEtiqueta, TamRespostaVersao};
  NovoCaso().rede = true;
  ASSERT_EQ(Roda(), Deteccao::Identificada);
  ASSERT_EQ(conducao->leituras.size(), tamanhos.size());
  for (std::size_t i = 0; i < tamanhos.size(); ++i) {
    EXPECT_EQ(conducao->leituras[i].tipo, Leitura::Tipo::Texto);
    EXPECT_EQ(conducao->leituras[i].tamanho, tamanhos[i]);
    EXPECT_EQ(conducao->leituras[i].limite, tempos::LimiteRespostaRede);
  }
}

// Nothing calls an identification off: a Cancela is not heeded, and the exchange goes on.
TEST_F(MaquinaIdentifica, CancelamentoNaoInterrompe) {
  conducao->cancelaAntesDoEvento = 3;
  ASSERT_EQ(Roda(), Deteccao::Identificada);
  Lista esperada = Troca;
  esperada.insert(esperada.begin() + 4, "cancela");
  EXPECT_EQ(Acoes(), esperada);
}

}  // namespace
}  // namespace zq417
