// The transfer machine against a scripted printer: a reply script in, the exact list of actions
// out. Every reply code at the header, the blocks and the end, the silences, the bounds, the last
// refusal's message, the call-off before the entry, the link failing, the bytes on the wire.
#include <gtest/gtest.h>

#include <map>
#include <numeric>

#include "protocol/MaquinaTransferencia.h"
#include "tests/apoio/ConducaoRoteirizada.h"
#include "tests/standin/ImagensSubstitutas.h"
#include "update/Desfechos.h"

namespace zq417 {
namespace {

using R = ResultadoTransferencia;
using teste::Bytes;
using teste::BytesDe;
using Lista = std::vector<std::string>;
using teste::operator+;

// From the start to the header's first reply, for an image of `blocos` blocks.
Lista AteOCabecalho(int blocos) {
  return {"escreve versao",
          "pausa 100",
          "le",
          "limpa",
          "escreve entrada sem volta",
          "pausa 100",
          "le",
          "em modo",
          "pausa 5000",
          "le",
          "limpa",
          "pronta " + std::to_string(blocos),
          "escreve cabecalho",
          "pausa 250",
          "le"};
}
// Block `i` announced and written for the first time, and its reply read.
Lista Bloco(int i) {
  return {"bloco " + std::to_string(i), "escreve bloco " + std::to_string(i), "pausa 50", "le"};
}
// The same packet again after a resend's pause.
Lista Reenvio(int i, int pausa) {
  return {"pausa " + std::to_string(pausa), "limpa", "escreve bloco " + std::to_string(i),
          "pausa 50", "le"};
}
const Lista Fim = {"blocos enviados", "escreve fim", "pausa 200", "le", "conclui"};

Bytes Imagem(std::size_t tamanho) {
  Bytes b(tamanho);
  for (std::size_t i = 0; i < tamanho; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + 7);
  return b;
}

class MaquinaTransfere : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string data = "01/02/2016 10:20:30";
    std::copy(data.begin(), data.end(), dataImpr.begin());
    UsaImagem(Imagem(1500));  // 2 blocks
  }
  void UsaImagem(Bytes dados) {
    imagem =
        std::make_shared<const ImagemPreparada>(PreparaImagem(ImagemFirmware{std::move(dados)}));
  }
  // A fresh printer and driver, for the next case of a table.
  teste::ConducaoRoteirizada& NovoCaso() {
    conducao = std::make_unique<teste::ConducaoRoteirizada>();
    return *conducao;
  }
  R Roda(ViaLink via = ViaLink::Serial) {
    maquina = std::make_unique<MaquinaTransferencia>(imagem, dataImpr, via);
    conducao->Roda(*maquina);
    return maquina->Resultado();
  }
  const Lista& Acoes() const { return conducao->acoes; }

  std::array<std::uint8_t, TamDataImpr> dataImpr{};
  std::shared_ptr<const ImagemPreparada> imagem;
  std::unique_ptr<teste::ConducaoRoteirizada> conducao =
      std::make_unique<teste::ConducaoRoteirizada>();
  std::unique_ptr<MaquinaTransferencia> maquina;
};

const char* const Sucesso =
    "Arquivo transferido com sucesso!\r\n\nA impressora se reiniciará automaticamente!";

TEST_F(MaquinaTransfere, CaminhoFelizAcaoPorAcao) {
  ASSERT_EQ(Roda(), R::Sucesso);
  EXPECT_EQ(Acoes(), AteOCabecalho(2) + Bloco(0) + Bloco(1) + Fim);
  EXPECT_TRUE(maquina->EmModoAtualizacao());
  EXPECT_EQ(maquina->Reenvios(), 0);
  EXPECT_EQ(maquina->Reinicios(), 0);
  EXPECT_EQ(Descreve(R::Sucesso).texto, Sucesso);
  // The image is let go at the end: nothing but the caller holds it.
  EXPECT_EQ(imagem.use_count(), 1);
}

TEST_F(MaquinaTransfere, BytesDoModelo20001) {
  const Bytes dados = teste::GeraImagemSubstituta(*ModeloPorCodigo(20001));
  UsaImagem(dados);
  dataImpr.fill(0);
  ASSERT_EQ(Roda(), R::Sucesso);

  const auto& e = conducao->escritos;
  ASSERT_EQ(e.size(), 1u + 1 + 1 + 225 + 1);
  EXPECT_EQ(e[0], (Bytes{0x1B, 0xC7}));
  EXPECT_EQ(e[1], (Bytes{0x1C, 0x4D, 0xC7, 0, 0, 0, 0, 0, 0, 0, 0,   0,
                         0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0x96}));
  EXPECT_EQ(e[2], (Bytes{0x02, 0x00, 0xE1, 0xCD, 0xFC}));
  EXPECT_EQ(Bytes(e[3].begin(), e[3].begin() + 7),
            (Bytes{0x01, 0x00, 0x00, 0xD6, 0x3B, 0x00, 0x20}));
  EXPECT_EQ(e[3].back(), 0x8A);
  EXPECT_EQ(e[227][1], 0x00);
  EXPECT_EQ(e[227][2], 0xE0);
  EXPECT_EQ(e[228], (Bytes{0x03, 0x00, 0x00}));

  std::vector<int> esperados(225);
  std::iota(esperados.begin(), esperados.end(), 0);
  EXPECT_EQ(conducao->impressora.Indices(), esperados);
  Bytes recebida;
  for (int i = 3; i < 228; ++i) {
    ASSERT_EQ(e[i].size(), 1028u);
    recebida.insert(recebida.end(), e[i].begin() + 3, e[i].end() - 1);
  }
  EXPECT_TRUE(std::equal(dados.begin(), dados.end(), recebida.begin()));
  EXPECT_TRUE(
      std::all_of(recebida.begin() + dados.size(), recebida.end(), [](auto b) { return b == 0; }));

  const auto tem = [&](const std::string& linha) {
    return std::find(Acoes().begin(), Acoes().end(), linha) != Acoes().end();
  };
  EXPECT_TRUE(tem("pronta 225"));
  EXPECT_TRUE(tem("bloco 224"));
  EXPECT_FALSE(tem("bloco 225"));
}

TEST_F(MaquinaTransfere, EntradaLevaADataLidaDaImpressora) {
  ASSERT_EQ(Roda(), R::Sucesso);
  const Bytes& entrada = conducao->escritos.at(1);
  EXPECT_EQ(Bytes(entrada.begin() + 3, entrada.begin() + 22), BytesDe("01/02/2016 10:20:30"));
  EXPECT_EQ(XorDe(entrada), 0);
}

// The block replies, row by row: which message each refusal gives, which pause each resend takes.
TEST_F(MaquinaTransfere, RespostasAosBlocos) {
  const Bytes r1501{0x15, 0x01}, r1502{0x15, 0x02}, r1503{0x15, 0x03}, r1504{0x15, 0x04},
      r1505{0x15, 0x05}, r0600{0x06, 0x00}, outra{0x06, 0x01};
  const Lista fimComErro = {"conclui"};
  const struct {
    const char* nome;
    std::vector<std::string> roteiro;  // as the emulator takes it
    R resultado;
    Lista blocos;  // after the header's reply
    int reenvios;
  } casos[] = {
      {"15 04 de cara", {"block.0.1=hex:1504"}, R::BlocoRecusado3, Bloco(0) + fimComErro, 0},
      {"15 02 e 15 04",
       {"block.0.1=hex:1502", "block.0.2=hex:1504"},
       R::BlocoRecusado2,
       Bloco(0) + Reenvio(0, 100) + fimComErro,
       1},
      {"15 05 e 15 04",
       {"block.0.1=hex:1505", "block.0.2=hex:1504"},
       R::BlocoRecusado1,
       Bloco(0) + Reenvio(0, 100) + fimComErro,
       1},
      {"15 01 e 15 04",
       {"block.0.1=hex:1501", "block.0.2=hex:1504"},
       R::BlocoRecusado1,
       Bloco(0) + Reenvio(0, 200) + fimComErro,
       1},
      {"15 03 e 15 04",
       {"block.1.1=hex:1503", "block.0.2=hex:1504"},
       R::BlocoRecusado3,
       Bloco(0) + Bloco(1) + Lista{"pausa 5000", "limpa"} + Bloco(0) + fimComErro,
       0},
      // No code is written again like a 15 02, and leaves the last refusal as it was.
      {"15 01, outra, 15 04",
       {"block.0.1=hex:1501", "block.0.2=hex:0601", "block.0.3=hex:1504"},
       R::BlocoRecusado1,
       Bloco(0) + Reenvio(0, 200) + Reenvio(0, 100) + fimComErro,
       2},
      {"15 02, outra, 15 04",
       {"block.0.1=hex:1502", "block.0.2=hex:0601", "block.0.3=hex:1504"},
       R::BlocoRecusado2,
       Bloco(0) + Reenvio(0, 100) + Reenvio(0, 100) + fimComErro,
       2},
      // An acceptance forgets the last refusal.
      {"15 02, 06 00, 15 04",
       {"block.0.1=hex:1502", "block.0.2=ack", "block.1.1=hex:1504"},
       R::BlocoRecusado3,
       Bloco(0) + Reenvio(0, 100) + Bloco(1) + fimComErro,
       1},
      {"15 01 e 06 00",
       {"block.0.1=hex:1501"},
       R::Sucesso,
       Bloco(0) + Reenvio(0, 200) + Bloco(1) + Fim,
       1},
      {"outra resposta reenvia",
       {"block.0.1=hex:0601"},
       R::Sucesso,
       Bloco(0) + Reenvio(0, 100) + Bloco(1) + Fim,
       1},
  };
  const std::map<R, const char*> textos = {{R::BlocoRecusado1, "Erro ao transferir arquivo [1]."},
                                           {R::BlocoRecusado2, "Erro ao transferir arquivo [2]."},
                                           {R::BlocoRecusado3, "Erro ao transferir arquivo [3]."},
                                           {R::Sucesso, Sucesso}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    NovoCaso().impressora.Roteiriza(c.roteiro);
    EXPECT_EQ(Roda(), c.resultado);
    EXPECT_EQ(Acoes(), AteOCabecalho(2) + c.blocos);
    EXPECT_EQ(maquina->Reenvios(), c.reenvios);
    EXPECT_EQ(Descreve(c.resultado).texto, textos.at(c.resultado));
    EXPECT_TRUE(Descreve(c.resultado).termina);
    // A resend writes the very same 1028 bytes.
    const auto& r = conducao->impressora.recebidos;
    for (std::size_t i = 4; i < r.size(); ++i) {
      if (r[i].tipo == "bloco" && r[i - 1].tipo == "bloco" && r[i].indice == r[i - 1].indice) {
        EXPECT_EQ(r[i].bytes, r[i - 1].bytes);
      }
    }
  }
}

TEST_F(MaquinaTransfere, RespostasAoCabecalho) {
  const Lista cabecalhoDeNovo = {"pausa 250", "limpa", "escreve cabecalho", "pausa 250", "le"};
  const struct {
    const char* nome;
    std::vector<std::string> roteiro;  // as the emulator takes it
    R resultado;
    Lista depois;  // after the header's first reply
  } casos[] = {
      {"15 02, 15 02, 06 00",
       {"header.1=hex:1502", "header.2=hex:1502"},
       R::Sucesso,
       cabecalhoDeNovo + cabecalhoDeNovo + Bloco(0) + Bloco(1) + Fim},
      {"06 01 segue", {"header.1=hex:0601"}, R::Sucesso, Bloco(0) + Bloco(1) + Fim},
      {"15 01 segue", {"header.1=hex:1501"}, R::Sucesso, Bloco(0) + Bloco(1) + Fim},
      {"15 04", {"header.1=hex:1504"}, R::CabecalhoRecusado, {"conclui"}},
      // The area still holds the ready text, which is no code.
      {"silêncio", {"header.1=silence"}, R::CabecalhoSemResposta, {"conclui"}},
  };
  const std::map<R, const char*> textos = {
      {R::Sucesso, Sucesso},
      {R::CabecalhoRecusado, "Erro ao transferir arquivo [0]."},
      {R::CabecalhoSemResposta, "Erro ao transferir arquivo [4]."}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    NovoCaso().impressora.Roteiriza(c.roteiro);
    EXPECT_EQ(Roda(), c.resultado);
    EXPECT_EQ(Acoes(), AteOCabecalho(2) + c.depois);
    EXPECT_EQ(Descreve(c.resultado).texto, textos.at(c.resultado));
  }
}

// Every bound a faulty printer could otherwise stretch for ever: where it ends, and after how many
// writings.
TEST_F(MaquinaTransfere, LimitesDeCabecalhoReenviosEReinicios) {
  // Silent after 15 02: the area keeps saying 15 02 until the bound.
  NovoCaso().impressora.Roteiriza({"header.1=hex:1502", "header=silence"});
  EXPECT_EQ(Roda(), R::CabecalhoLimite);
  Lista esperada = AteOCabecalho(2);
  for (int w = 2; w <= tempos::MaxEscritasCabecalho; ++w)
    esperada = esperada + Lista{"pausa 250", "limpa", "escreve cabecalho", "pausa 250", "le"};
  EXPECT_EQ(Acoes(), esperada + Lista({"conclui"}));
  EXPECT_EQ(Descreve(R::CabecalhoLimite).texto,
            "Erro ao transferir arquivo: cabeçalho recusado repetidas vezes.");

  const struct {
    std::string resposta;  // to every writing of block 0
    R resultado;
    int escritas;
    const char* texto;
  } casos[] = {
      {"hex:1501", R::BlocoLimiteReenvios, tempos::MaxReenviosBloco + 1,
       "Erro ao transferir arquivo: bloco reenviado repetidas vezes."},
      {"hex:1505", R::BlocoLimiteReenvios, tempos::MaxReenviosBloco + 1, nullptr},
      {"hex:0601", R::BlocoLimiteReenvios, tempos::MaxReenviosBloco + 1, nullptr},
      {"hex:1503", R::BlocoLimiteReinicios, tempos::MaxReinicios + 1,
       "Erro ao transferir arquivo: transferência reiniciada repetidas vezes."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.resposta);
    NovoCaso().impressora.Roteiriza({"block.0=" + c.resposta});
    EXPECT_EQ(Roda(), c.resultado);
    EXPECT_EQ(static_cast<int>(conducao->impressora.Indices().size()), c.escritas);
    if (c.texto) {
      EXPECT_EQ(Descreve(c.resultado).texto, c.texto);
    }
    // The bound of resends is met after the resend's pause and purge; a restart's before its pause.
    const Lista cauda(Acoes().end() - 3, Acoes().end());
    if (c.resultado == R::BlocoLimiteReenvios) {
      EXPECT_EQ(cauda,
                (Lista{c.resposta == "hex:1501" ? "pausa 200" : "pausa 100", "limpa", "conclui"}));
      EXPECT_EQ(maquina->Reenvios(), tempos::MaxReenviosBloco + 1);
    } else {
      EXPECT_EQ(cauda, (Lista{"pausa 50", "le", "conclui"}));
      EXPECT_EQ(maquina->Reinicios(), tempos::MaxReinicios + 1);
    }
  }
}

TEST_F(MaquinaTransfere, SilencioNoBloco) {
  const Lista vazia = {"pausa 250", "pausa 50", "le"};
  // Serial: five reads in a row that bring nothing; silence is not a resend.
  NovoCaso().impressora.Roteiriza({"block.1.1=silence"});
  EXPECT_EQ(Roda(ViaLink::Serial), R::ImpressoraNaoResponde);
  const Lista desiste = {"pausa 250", "conclui"};
  EXPECT_EQ(Acoes(),
            AteOCabecalho(2) + Bloco(0) + Bloco(1) + vazia + vazia + vazia + vazia + desiste);
  EXPECT_EQ(conducao->impressora.Indices(), (std::vector<int>{0, 1}));
  EXPECT_EQ(Descreve(R::ImpressoraNaoResponde).texto, "Impressora não responde!");
  EXPECT_TRUE(maquina->EmModoAtualizacao());

  // The network: one read already waited the receive limit.
  NovoCaso().impressora.Roteiriza({"block.1.1=silence"});
  EXPECT_EQ(Roda(ViaLink::Rede), R::ImpressoraNaoResponde);
  EXPECT_EQ(Acoes(), AteOCabecalho(2) + Bloco(0) + Bloco(1) + desiste);

  // A printer slow to answer is waited for: four reads in a row bring nothing, the fifth the 06 00
  // it had queued.
  NovoCaso().leiturasVazias = {6, 7, 8, 9};  // block 1's first four
  EXPECT_EQ(Roda(ViaLink::Serial), R::Sucesso);
  EXPECT_EQ(Acoes(), AteOCabecalho(2) + Bloco(0) + Bloco(1) + vazia + vazia + vazia + vazia + Fim);
}

TEST_F(MaquinaTransfere, ReinicioNoBlocoSeteVoltaAoZeroSemCabecalho) {
  UsaImagem(Imagem(10 * 1024));
  NovoCaso().impressora.Roteiriza({"block.7.1=hex:1503"});
  ASSERT_EQ(Roda(), R::Sucesso);
  Lista esperada = AteOCabecalho(10);
  for (int i = 0; i < 8; ++i) esperada = esperada + Bloco(i);
  esperada = esperada + Lista{"pausa 5000", "limpa"};
  for (int i = 0; i < 10; ++i) esperada = esperada + Bloco(i);
  EXPECT_EQ(Acoes(), esperada + Fim);
  EXPECT_EQ(maquina->Reinicios(), 1);
}

TEST_F(MaquinaTransfere, FimJulgaAAreaComoEstiver) {
  const struct {
    std::string resposta;
    R resultado;
    const char* texto;
  } casos[] = {
      // Nothing came: the last block's 06 00 is still in the area.
      {"silence", R::Sucesso, Sucesso},
      {"hex:1504", R::FimRecusado, "Erro ao transferir arquivo [5]."},
      {"hex:1501", R::FimSemMensagem, ""},
  };
  for (const auto& c : casos) {
    NovoCaso().impressora.Roteiriza({"end=" + c.resposta});
    EXPECT_EQ(Roda(), c.resultado);
    EXPECT_EQ(Acoes(), AteOCabecalho(2) + Bloco(0) + Bloco(1) + Fim);
    EXPECT_EQ(Descreve(c.resultado).texto, c.texto);
    EXPECT_TRUE(Descreve(c.resultado).termina);
  }
}

// The ready text counts only at the very start of a reply, over either link: what came before it
// in the same reply makes it none, and the wait reads again every 50 ms until 60 s after the
// erase's time. The replies here are whole, as each link's driver hands them over.
TEST_F(MaquinaTransfere, TextoProntoSoNoInicioDaRespostaEComLimite) {
  const struct {
    const char* nome;
    std::vector<std::string> roteiro;  // the printer's script after the entry
    std::size_t leiturasPronto;        // the replies read until the ready text
    R resultado;
  } casos[] = {
      {"outra resposta, depois o texto",
       {"ready=text:AAAAAAAADEADBEEF", "--split", "ready=2:0"},
       2,
       R::Sucesso},
      {"texto seguido de mais", {"ready=hex:44454144424545460D0A"}, 1, R::Sucesso},
      {"texto a partir do byte 1", {"ready=text:xDEADBEEF"}, 0, R::ProntoNaoVeio},
      {"texto depois de uma linha", {"ready=hex:6F6B0D0A4445414442454546"}, 0, R::ProntoNaoVeio},
      {"texto em minúsculas", {"ready=text:deadbeef"}, 0, R::ProntoNaoVeio},
  };
  for (const ViaLink via : {ViaLink::Serial, ViaLink::Rede}) {
    for (const auto& c : casos) {
      SCOPED_TRACE(std::string(via == ViaLink::Rede ? "rede: " : "serial: ") + c.nome);
      NovoCaso().impressora.Roteiriza(c.roteiro);
      conducao->rede = via == ViaLink::Rede;
      ASSERT_EQ(Roda(via), c.resultado);
      if (c.resultado == R::Sucesso) {
        const std::size_t leiturasPronto = c.leiturasPronto;
        Lista inicio = {
            "escreve versao", "pausa 100", "le",      "limpa",      "escreve entrada sem volta",
            "pausa 100",      "le",        "em modo", "pausa 5000", "le"};
        for (std::size_t i = 1; i < leiturasPronto; ++i) inicio = inicio + Lista{"pausa 50", "le"};
        inicio.push_back("limpa");
        EXPECT_EQ(Lista(Acoes().begin(), Acoes().begin() + static_cast<long>(inicio.size())),
                  inicio);
        continue;
      }
      EXPECT_EQ(conducao->impressora.Tipos(), (Lista{"versao", "entrada"}));
      const auto leituras = std::count(Acoes().begin(), Acoes().end(), "le");
      const auto esperas = std::count(Acoes().begin(), Acoes().end(), "pausa 50");
      EXPECT_EQ(esperas * 50, tempos::EsperaProntoMaxima.count());
      EXPECT_EQ(leituras, 2 + esperas + 1);  // the version, the entry, one read per wait and one
      EXPECT_EQ(Acoes().back(), "conclui");
      EXPECT_TRUE(maquina->EmModoAtualizacao());
    }
  }
  EXPECT_EQ(Descreve(R::ProntoNaoVeio).texto,
            "A impressora não ficou pronta para receber o arquivo!");
}

// Before the printer enters update mode a failure leaves the program running; once the entry packet
// has gone whole, no answer leaves the printer in a state nobody knows, and the program ends.
TEST_F(MaquinaTransfere, FalhasAntesDoModoDeAtualizacao) {
  const struct {
    const char* nome;
    std::vector<std::string> roteiro;  // as the emulator takes it
    R resultado;
    Lista acoes;
  } casos[] = {
      {"versão calada",
       {"version=silence"},
       R::SemRespostaVersao,
       {"escreve versao", "pausa 100", "le", "conclui"}},
      {"entrada calada",
       {"entry=silence"},
       R::SemRespostaEntrada,
       {"escreve versao", "pausa 100", "le", "limpa", "escreve entrada sem volta", "pausa 100",
        "le", "conclui"}},
      {"entrada com lixo segue",
       {"entry=hex:a5"},
       R::Sucesso,
       AteOCabecalho(2) + Bloco(0) + Bloco(1) + Fim},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    NovoCaso().impressora.Roteiriza(c.roteiro);
    EXPECT_EQ(Roda(), c.resultado);
    EXPECT_EQ(Acoes(), c.acoes);
    EXPECT_EQ(maquina->EmModoAtualizacao(), c.resultado == R::Sucesso);
    EXPECT_EQ(Descreve(c.resultado).termina, c.resultado != R::SemRespostaVersao);
  }
  EXPECT_EQ(Descreve(R::SemRespostaVersao).texto, "Tente novamente!");
  EXPECT_EQ(Descreve(R::SemRespostaVersao).Comando().json, "failed");
  EXPECT_EQ(Descreve(R::SemRespostaEntrada).texto,
            "A impressora não respondeu ao pedido de atualização e pode estar em modo de "
            "atualização, esperando o firmware.\r\n\nAtualize a impressora de novo.");
}

// The run may be called off until the entry packet is written, and only until then.
TEST_F(MaquinaTransfere, CancelamentoAntesDaEntrada) {
  const Lista versao = {"escreve versao", "pausa 100", "le"};
  const Lista ateOCabecalho = AteOCabecalho(2);
  const Lista depoisDaEntrada(ateOCabecalho.begin() + 7, ateOCabecalho.end());  // "em modo" on
  const struct {
    const char* nome;
    int antesDoEvento;
    bool naEntrada;
    R resultado;
    Lista acoes;
  } casos[] = {
      {"antes de começar", 1, false, R::Cancelada, {"cancela", "conclui"}},
      {"esperando a versão", 3, false, R::Cancelada, versao + Lista{"cancela", "conclui"}},
      // The entry packet is not written: the printer heard nothing of an update.
      {"no lugar da entrada", 0, true, R::Cancelada, versao + Lista{"limpa", "cancela", "conclui"}},
      // Written: the printer waits for its image, and the call-off is not heeded.
      {"depois da entrada", 5, false, R::Sucesso,
       Lista{"escreve versao", "pausa 100", "le", "limpa", "escreve entrada sem volta", "pausa 100",
             "le", "cancela"} +
           depoisDaEntrada + Bloco(0) + Bloco(1) + Fim},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    NovoCaso().cancelaAntesDoEvento = c.antesDoEvento;
    conducao->cancelaSemVolta = c.naEntrada;
    EXPECT_EQ(Roda(), c.resultado);
    EXPECT_EQ(Acoes(), c.acoes);
    const Lista tipos = conducao->impressora.Tipos();
    EXPECT_EQ(std::count(tipos.begin(), tipos.end(), "entrada"), c.resultado == R::Sucesso ? 1 : 0);
  }
  EXPECT_EQ(Descreve(R::Cancelada).texto, "");
  EXPECT_FALSE(Descreve(R::Cancelada).termina);
}

// A link that fails is an outcome like any other: before the entry packet's answer the printer is
// untouched; after it, it waits in update mode.
TEST_F(MaquinaTransfere, LinkQueFalha) {
  const struct {
    int escrita;  // 1 version query, 2 entry, 3 header, 4 first block, 6 end
    R resultado;
    Lista recebidos;
  } casos[] = {
      {1, R::ConexaoPerdida, {}},
      {2, R::ConexaoPerdida, {"versao"}},
      {3, R::ConexaoPerdidaEmModo, {"versao", "entrada"}},
      {4, R::ConexaoPerdidaEmModo, {"versao", "entrada", "cabecalho"}},
      {6, R::ConexaoPerdidaEmModo, {"versao", "entrada", "cabecalho", "bloco", "bloco"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.escrita);
    NovoCaso().escritaDerrubaLink = c.escrita;
    EXPECT_EQ(Roda(ViaLink::Rede), c.resultado);
    EXPECT_EQ(conducao->impressora.Tipos(), c.recebidos);
    EXPECT_EQ(Acoes().back(), "conclui");
    EXPECT_EQ(maquina->MotivoFalhaLink(), "Connection reset by peer, on API 'send'");
    const DescricaoResultado& d = Descreve(c.resultado);
    EXPECT_EQ(d.termina, c.resultado == R::ConexaoPerdidaEmModo);
    EXPECT_EQ(d.Comando().emModoAtualizacao, c.resultado == R::ConexaoPerdidaEmModo);
    EXPECT_EQ(std::string(d.texto).rfind("Conexão com a impressora perdida!", 0), 0u);
  }
}

// Over the network a read hands over the whole reply alone, or nothing: a reply an earlier read
// left behind is never judged, and a connection lost is named as such, with what it means for the
// printer: untouched before the entry packet, perhaps in update mode between the packet and its
// answer, waiting in update mode after.
TEST_F(MaquinaTransfere, RedeJulgaSoARespostaDaLeitura) {
  const Lista ateOCabecalho = AteOCabecalho(2);
  const Lista ateAEntrada(ateOCabecalho.begin(), ateOCabecalho.begin() + 7);
  const Lista ateOPronto(ateOCabecalho.begin(), ateOCabecalho.begin() + 10);
  const struct {
    const char* nome;
    std::vector<std::string> roteiro;  // as the emulator takes it
    int leituraDerrubaLink;            // 1 version, 2 entry, 3 ready, 4 header, 5 block 0
    R resultado;
    Lista acoes;
  } casos[] = {
      // The last block's 06 00 is no answer to the end packet.
      {"fim calado",
       {"end=silence"},
       0,
       R::FimSemMensagem,
       ateOCabecalho + Bloco(0) + Bloco(1) + Fim},
      // Nor is a 15 02 to the header's first writing one to its second.
      {"cabeçalho calado depois de 15 02",
       {"header.1=hex:1502", "header=silence"},
       0,
       R::CabecalhoSemResposta,
       ateOCabecalho +
           Lista{"pausa 250", "limpa", "escreve cabecalho", "pausa 250", "le", "conclui"}},
      {"entrada calada",
       {"entry=silence"},
       0,
       R::SemRespostaEntrada,
       ateAEntrada + Lista{"conclui"}},
      {"desliga na versão", {}, 1, R::ConexaoPerdida, Lista{"escreve versao", "pausa 100", "le"}},
      {"desliga antes de responder à entrada", {}, 2, R::ConexaoPerdidaNaEntrada, ateAEntrada},
      {"desliga depois da entrada", {}, 3, R::ConexaoPerdidaEmModo, ateOPronto},
      {"desliga no bloco 0", {}, 5, R::ConexaoPerdidaEmModo, ateOCabecalho + Bloco(0)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    NovoCaso().impressora.Roteiriza(c.roteiro);
    conducao->rede = true;
    conducao->leituraDerrubaLink = c.leituraDerrubaLink;
    EXPECT_EQ(Roda(ViaLink::Rede), c.resultado);
    Lista esperada = c.acoes;
    if (c.leituraDerrubaLink > 0) {
      esperada.back() = "le (link caiu)";
      esperada.push_back("conclui");
    }
    EXPECT_EQ(Acoes(), esperada);
    if (c.leituraDerrubaLink > 0) {
      EXPECT_EQ(maquina->MotivoFalhaLink(), "a conexão com a impressora foi encerrada");
    }
  }

  // What each lost connection, and the silence after the entry, tell.
  const auto textoDe = [](R r) { return std::string(Descreve(r).texto); };
  EXPECT_EQ(textoDe(R::ConexaoPerdida).rfind("Conexão com a impressora perdida!", 0), 0u);
  EXPECT_EQ(textoDe(R::ConexaoPerdidaEmModo).rfind("Conexão com a impressora perdida!", 0), 0u);
  EXPECT_EQ(textoDe(R::ConexaoPerdidaNaEntrada).rfind("Conexão com a impressora perdida!", 0), 0u);
  for (const R r : {R::SemRespostaEntrada, R::ConexaoPerdidaNaEntrada}) {
    const DescricaoResultado& d = Descreve(r);
    EXPECT_NE(textoDe(r).find("Atualize a impressora de novo."), std::string::npos);
    EXPECT_EQ(textoDe(r).find("Tente novamente"), std::string::npos);
    EXPECT_TRUE(d.termina);
    EXPECT_EQ(d.Comando().saida, 4);
    EXPECT_EQ(d.Comando().json, "unknown_state");
    EXPECT_EQ(d.Comando().resumo, "estado desconhecido");
  }
}

// The programs pace the network as they pace a serial line, every pause as the machine gives it:
// only a test build of the updater links a shorter pacing of its own (apoio/RitmoCurto.cpp), and
// these tests link what the programs link.
TEST_F(MaquinaTransfere, RedeComAsPausasDaSerial) {
  NovoCaso().rede = true;
  ASSERT_EQ(Roda(ViaLink::Rede), R::Sucesso);
  EXPECT_EQ(Acoes(), AteOCabecalho(2) + Bloco(0) + Bloco(1) + Fim);
}

// What each network read waits for, and how long: a text to identify the printer again, then
// codes that may come late, and the ready text up to the end of its own wait.
TEST_F(MaquinaTransfere, LeiturasDeRedeDizemOQueEsperamEAteQuando) {
  NovoCaso().rede = true;
  conducao->impressora.Roteiriza({"ready=text:AAAAAAAADEADBEEF", "--split", "ready=2:0"});
  ASSERT_EQ(Roda(ViaLink::Rede), R::Sucesso);
  using T = Leitura::Tipo;
  const auto codigo = Leitura::Codigo(tempos::LimiteRespostaRedeEmModo);
  const std::vector<Leitura> esperadas = {
      Leitura::Texto(TamRespostaVersao, tempos::LimiteRespostaRede), codigo,
      Leitura::Pronto(tempos::EsperaProntoMaxima),
      // The wait's bound, less the pause before this read.
      Leitura::Pronto(tempos::EsperaProntoMaxima - tempos::PausaEntreLeiturasPronto),
      codigo,  // the header
      codigo,  // block 0
      codigo,  // block 1
      codigo,  // the end
  };
  const auto& vistas = conducao->leituras;
  ASSERT_EQ(vistas.size(), esperadas.size());
  for (std::size_t i = 0; i < vistas.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(vistas[i].tipo, esperadas[i].tipo);
    if (vistas[i].tipo == T::Texto) {
      EXPECT_EQ(vistas[i].tamanho, esperadas[i].tamanho);
    }
    EXPECT_EQ(vistas[i].limite, esperadas[i].limite);
  }
}

// A write that did not go out whole is not examined: the printer's silence tells.
TEST_F(MaquinaTransfere, EscritaIncompletaAparecePelaResposta) {
  NovoCaso().escritaIncompleta = 4;  // block 0
  EXPECT_EQ(Roda(), R::ImpressoraNaoResponde);
  EXPECT_EQ(conducao->impressora.Tipos(), (Lista{"versao", "entrada", "cabecalho"}));
}

}  // namespace
}  // namespace zq417
