// The firmware transfer against a scripted printer, with the fake clock: every reply code, every
// message, the pauses and the bytes on the wire.
#include <gtest/gtest.h>

#include <numeric>

#include "tests/apoio/Ambiente.h"
#include "tests/apoio/ImpressoraFalsa.h"
#include "tests/apoio/PortaFalsa.h"
#include "tests/apoio/RelogioFalso.h"
#include "tests/standin/ImagensSubstitutas.h"
#include "update/Textos.h"
#include "update/Transferencia.h"

namespace zq417 {
namespace {

using R = ResultadoTransferencia;
using teste::Bytes;
using teste::BytesDe;

// What the front end hears during a transfer and, after it, what it tells the user and whether
// the program then ends.
class ObservadorGravador final : public ObservadorTransferencia {
 public:
  void PreparaJanela() override { eventos.push_back("prepara"); }
  void MostraProgresso(int maximo) override { eventos.push_back("max:" + std::to_string(maximo)); }
  void Progresso(int posicao) override { eventos.push_back("pos:" + std::to_string(posicao)); }
  void EscondeProgresso() override { eventos.push_back("esconde"); }

  // Not an override: Roda calls it once Executa has returned, so the message and the ending are
  // recorded after all the progress events. An outcome with an empty text records no message at
  // all, yet may still end the program.
  void Conclui(const Desfecho& d) {
    const DescricaoResultado& descricao = d.Descricao();
    if (!d.Texto.empty()) {
      mensagens.push_back(d.Texto);
      eventos.push_back("msg:" + std::string(descricao.titulo) +
                        (descricao.icone == IconeMensagem::Erro ? ":erro" : ":info"));
    }
    // Recorded last, which is why the tests look for it with eventos.back().
    if (descricao.termina) eventos.push_back("termina");
  }

  // One list for all kinds of event, so that a test can check the order between them, such as the
  // bar being hidden before the message.
  std::vector<std::string> eventos;
  std::vector<std::string> mensagens;
};

// A pattern that repeats every 256 bytes: 7, 20, 33 and so on, with byte 20 wrapping from 267 to
// 11. As 1024 is a multiple of 256, all full blocks carry the same data and differ only in index
// and checksum; a test that must tell blocks apart has to look at the index.
Bytes Imagem(std::size_t tamanho) {
  Bytes b(tamanho);
  for (std::size_t i = 0; i < tamanho; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + 7);
  return b;
}

// Joins the transfer to a scripted printer in both directions: what the link writes reaches
// impressora through roteiro, and what impressora answers goes back through roteiro to the link. A
// test sets the replies, calls Roda, and then reads the packets, pauses, events and outcome that
// were left in the members.
class Transfere : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(link->AbrePorta("COMX", 9600), 1);
    // The lambda holds the fixture and looks up impressora at each write, so it still reaches the
    // right printer after NovoCaso has replaced its contents.
    roteiro.impressora = [this](const Bytes& p) { impressora.Recebe(p); };
    NovoCaso();
    id.ModeloDetectado = 20001;
    const std::string data = "01/02/2016 10:20:30";
    std::copy(data.begin(), data.end(), id.DataImpr.begin());
    // 1500 bytes fill one block of 1024 and 476 bytes of a second.
    UsaImagem(Imagem(1500));  // 2 blocks
  }

  void UsaImagem(Bytes dados) {
    imagem =
        std::make_shared<const ImagemPreparada>(PreparaImagem(ImagemFirmware{std::move(dados)}));
  }
  // A fresh printer and a fresh observer, for the next case of a table.
  void NovoCaso() {
    // This also wipes the responde hook, so the hook has to be set again after it, and a case must
    // set its replies after calling NovoCaso. The clock's pauses, the purge count, the link and
    // the image are left as they were; a table that checks them resets them itself.
    impressora = {};
    impressora.responde = [this](const Bytes& r) { roteiro.Responde(r); };
    observador = {};
  }
  // Moves the link to a network connection that talks to the same impressora, so the checks on
  // received packets work as they do on the serial line.
  void UsaRede() { link->UsaConexao(std::make_unique<teste::ConexaoFalsa>(impressora)); }

  // Each run gets a new Transferencia over the fixture's link, clock and observer. The image
  // source hands back imagem and erroImagem as they stand at that moment, so a test chooses a
  // failed load by setting them beforehand.
  R Roda() {
    Transferencia t(*link, relogio, observador, [this](const ModeloImpressora&) {
      return ImagemParaEnvio{imagem, erroImagem};
    });
    desfecho = t.Executa(id);
    observador.Conclui(desfecho);
    reenvios = desfecho.Reenvios;
    reinicios = desfecho.Reinicios;
    // Copied here because t is gone when Roda returns.
    emModo = t.EmModoAtualizacao();
    return desfecho.Resultado;
  }

  // The pauses after the header's first writing.
  std::vector<long> PausasDosBlocos() const {
    // 100 (version), 100 (entry), 5000 (erase), 250 (header)
    return std::vector<long>(relogio.pausas.begin() + 4, relogio.pausas.end());
  }

  teste::RoteiroSerial roteiro;
  // Built from roteiro, so it must stay declared after it: members are initialised in the order of
  // declaration.
  std::unique_ptr<PrinterLink> link = teste::LinkFalso(roteiro);
  teste::ImpressoraFalsa impressora;
  teste::RelogioFalso relogio;
  ObservadorGravador observador;
  Identificacao id;
  std::shared_ptr<const ImagemPreparada> imagem;
  std::string erroImagem;
  Desfecho desfecho;
  int reenvios = 0, reinicios = 0;
  bool emModo = false;
};

// Compared byte for byte, including the "\r\n" followed by a lone "\n".
const char* const Sucesso =
    "Arquivo transferido com sucesso!\r\n\nA impressora se reiniciará automaticamente!";

TEST_F(Transfere, CaminhoFelizPassoAPasso) {
  ASSERT_EQ(Roda(), R::Sucesso);
  EXPECT_EQ(impressora.Tipos(),
            (std::vector<std::string>{"versao", "entrada", "cabecalho", "bloco", "bloco", "fim"}));
  // In order: version query, entry, erase, header, one 50 for each of the two blocks, and 200 for
  // the end packet.
  EXPECT_EQ(relogio.pausas, (std::vector<long>{100, 100, 5000, 250, 50, 50, 200}));
  // The position is the zero-based index of the block, so with two blocks the bar is told 0 and 1
  // and never its maximum.
  EXPECT_EQ(observador.eventos, (std::vector<std::string>{"prepara", "max:2", "pos:0", "pos:1",
                                                          "esconde", "msg:Aviso:info", "termina"}));
  EXPECT_EQ(observador.mensagens, std::vector<std::string>{Sucesso});
  EXPECT_EQ(roteiro.limpezas, 2) << "after the re-check and after the ready text";
  EXPECT_FALSE(emModo && Descreve(R::Sucesso).emModoAtualizacao);
}

TEST_F(Transfere, BytesDoModelo20001) {
  const ModeloImpressora& modelo = *ModeloPorCodigo(20001);
  const Bytes dados = teste::GeraImagemSubstituta(modelo);
  UsaImagem(dados);
  // A zero date makes the entry packet a fixed sequence of bytes, whatever SetUp stored.
  id.DataImpr.fill(0);
  ASSERT_EQ(Roda(), R::Sucesso);

  const auto& r = impressora.recebidos;
  // Version query, entry, header, 225 blocks and end packet: 229 in all, with block i at position
  // 3 + i.
  ASSERT_EQ(r.size(), 1u + 1 + 1 + 225 + 1);
  EXPECT_EQ(r[0].bytes, (Bytes{0x1B, 0xC7}));
  EXPECT_EQ(r[1].bytes, (Bytes{0x1C, 0x4D, 0xC7, 0, 0, 0, 0, 0, 0, 0, 0,   0,
                               0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0x96}));
  // The block count follows the first byte, high byte first: 0x00E1 is 225.
  EXPECT_EQ(r[2].bytes, (Bytes{0x02, 0x00, 0xE1, 0xCD, 0xFC}));
  EXPECT_EQ(Bytes(r[3].bytes.begin(), r[3].bytes.begin() + 7),
            (Bytes{0x01, 0x00, 0x00, 0xD6, 0x3B, 0x00, 0x20}));
  EXPECT_EQ(r[3].bytes.back(), 0x8A);
  // Position 227 is block 224, the last one, whose index is 0x00E0.
  EXPECT_EQ(r[227].bytes[1], 0x00);
  EXPECT_EQ(r[227].bytes[2], 0xE0);

  std::vector<int> esperados(225);
  std::iota(esperados.begin(), esperados.end(), 0);
  EXPECT_EQ(impressora.Indices(), esperados);
  Bytes recebida;
  // Dropping the three leading bytes and the checksum leaves 1024 data bytes from each packet.
  // Joined, they must give the image back, followed by nothing but zeros.
  for (int i = 3; i < 228; ++i)
    recebida.insert(recebida.end(), r[i].bytes.begin() + 3, r[i].bytes.end() - 1);
  EXPECT_TRUE(std::equal(dados.begin(), dados.end(), recebida.begin()));
  EXPECT_TRUE(
      std::all_of(recebida.begin() + dados.size(), recebida.end(), [](auto b) { return b == 0; }));

  EXPECT_NE(std::find(observador.eventos.begin(), observador.eventos.end(), "max:225"),
            observador.eventos.end());
  EXPECT_NE(std::find(observador.eventos.begin(), observador.eventos.end(), "pos:224"),
            observador.eventos.end());
  // Position 225 would mean a block past the last.
  EXPECT_EQ(std::find(observador.eventos.begin(), observador.eventos.end(), "pos:225"),
            observador.eventos.end());
}

TEST_F(Transfere, EntradaLevaADataLidaDaImpressora) {
  ASSERT_EQ(Roda(), R::Sucesso);
  const Bytes& entrada = impressora.recebidos[1].bytes;
  // The 19 characters of the date sit between the three leading bytes and the closing XOR.
  EXPECT_EQ(Bytes(entrada.begin() + 3, entrada.begin() + 22), BytesDe("01/02/2016 10:20:30"));
  EXPECT_EQ(XorDe(entrada), 0);
}

// The block replies, row by row: which message each refusal gives, which pause each resend takes.
TEST_F(Transfere, RespostasAosBlocos) {
  // What a 15 04 reports depends on what came before it: [2] after a 15 02, [1] after a 15 01 or
  // 15 05, [3] when nothing was refused before. An accepted block forgets the earlier refusal, and
  // so does a restart.
  const Bytes r1501{0x15, 0x01}, r1502{0x15, 0x02}, r1503{0x15, 0x03}, r1504{0x15, 0x04},
      r1505{0x15, 0x05}, r0600{0x06, 0x00}, outra{0x06, 0x01};
  const struct {
    const char* nome;
    // The key names the packet, the block index and which writing of it is answered: "bloco.0.2"
    // is the second writing of block 0, and the count goes on across a restart. Packets without a
    // key get the fake printer's usual answer, and an empty value means silence.
    std::map<std::string, std::optional<Bytes>> respostas;
    R resultado;
    // The index of each block packet written, resends included.
    std::vector<int> indices;
    // Each writing is followed by 50 before its reply is judged. A resend then adds 200 after 15
    // 01 and 100 after 15 02, 15 05 or an unknown reply; a restart adds 5000. So 15 01, unknown,
    // 15 04 gives 50, 200, 50, 100, 50.
    std::vector<long> pausas;  // after the header's
  } casos[] = {
      {"15 04 de cara", {{"bloco.0.1", r1504}}, R::BlocoRecusado3, {0}, {50}},
      {"15 02 e 15 04",
       {{"bloco.0.1", r1502}, {"bloco.0.2", r1504}},
       R::BlocoRecusado2,
       {0, 0},
       {50, 100, 50}},
      {"15 05 e 15 04",
       {{"bloco.0.1", r1505}, {"bloco.0.2", r1504}},
       R::BlocoRecusado1,
       {0, 0},
       {50, 100, 50}},
      {"15 01 e 15 04",
       {{"bloco.0.1", r1501}, {"bloco.0.2", r1504}},
       R::BlocoRecusado1,
       {0, 0},
       {50, 200, 50}},
      {"15 03 e 15 04",
       {{"bloco.1.1", r1503}, {"bloco.0.2", r1504}},
       R::BlocoRecusado3,
       {0, 1, 0},
       {50, 50, 5000, 50}},
      // No code is written again like a 15 02, and leaves the last refusal as it was.
      {"15 01, outra, 15 04",
       {{"bloco.0.1", r1501}, {"bloco.0.2", outra}, {"bloco.0.3", r1504}},
       R::BlocoRecusado1,
       {0, 0, 0},
       {50, 200, 50, 100, 50}},
      {"15 02, 06 00, 15 04",
       {{"bloco.0.1", r1502}, {"bloco.0.2", r0600}, {"bloco.1.1", r1504}},
       R::BlocoRecusado3,
       {0, 0, 1},
       {50, 100, 50, 50}},
      {"15 01 e 06 00", {{"bloco.0.1", r1501}}, R::Sucesso, {0, 0, 1}, {50, 200, 50, 50, 200}},
      {"outra resposta reenvia",
       {{"bloco.0.1", outra}},
       R::Sucesso,
       {0, 0, 1},
       {50, 100, 50, 50, 200}},
  };
  // Spelled out here and not taken from Descreve, so that a changed message makes the test fail.
  const std::map<R, const char*> textos = {{R::BlocoRecusado1, "Erro ao transferir arquivo [1]."},
                                           {R::BlocoRecusado2, "Erro ao transferir arquivo [2]."},
                                           {R::BlocoRecusado3, "Erro ao transferir arquivo [3]."},
                                           {R::Sucesso, Sucesso}};
  for (const auto& c : casos) {
    NovoCaso();
    impressora.respostas = c.respostas;
    // PausasDosBlocos skips the first four pauses counted from the start of the list, so pauses
    // left by the row before would shift the result. It also needs a run that got as far as the
    // header.
    relogio.pausas.clear();
    EXPECT_EQ(Roda(), c.resultado) << c.nome;
    EXPECT_EQ(impressora.Indices(), c.indices) << c.nome;
    EXPECT_EQ(PausasDosBlocos(), c.pausas) << c.nome;
    EXPECT_EQ(observador.mensagens, std::vector<std::string>{textos.at(c.resultado)}) << c.nome;
    EXPECT_EQ(observador.eventos.back(), "termina") << c.nome;
    // A resend writes the very same 1028 bytes.
    const auto& r = impressora.recebidos;
    // Position 3 holds the first block, so 4 is the first packet that can be a resend. A restart
    // from block 1 to block 0 changes the index and is not compared.
    for (std::size_t i = 4; i < r.size(); ++i) {
      if (r[i].tipo == "bloco" && r[i - 1].tipo == "bloco" && r[i].indice == r[i - 1].indice) {
        EXPECT_EQ(r[i].bytes, r[i - 1].bytes) << c.nome;
      }
    }
  }
}

// Only 15 02 has the header written again; 15 04 refuses it, and other two-byte replies let the
// transfer go on to the blocks.
TEST_F(Transfere, RespostasAoCabecalho) {
  const struct {
    const char* nome;
    std::map<std::string, std::optional<Bytes>> respostas;
    R resultado;
    int escritas;
    // A run that reaches the header purges twice, and each rewriting adds one more: two 15 02
    // replies give 2 + 2 = 4.
    int limpezas;
  } casos[] = {
      {"15 02, 15 02, 06 00",
       {{"cabecalho.1", Bytes{0x15, 0x02}}, {"cabecalho.2", Bytes{0x15, 0x02}}},
       R::Sucesso,
       3,
       4},
      {"06 01 segue", {{"cabecalho.1", Bytes{0x06, 0x01}}}, R::Sucesso, 1, 2},
      {"15 01 segue", {{"cabecalho.1", Bytes{0x15, 0x01}}}, R::Sucesso, 1, 2},
      {"15 04", {{"cabecalho.1", Bytes{0x15, 0x04}}}, R::CabecalhoRecusado, 1, 2},
      // The area still holds the ready text, which is no code.
      {"silêncio", {{"cabecalho.1", std::nullopt}}, R::CabecalhoSemResposta, 1, 2},
      // Silent after 15 02: the area keeps saying 15 02 until the bound.
      {"15 02 e silêncio",
       {{"cabecalho.1", Bytes{0x15, 0x02}}, {"cabecalho", std::nullopt}},
       R::CabecalhoLimite,
       1,
       0},
  };
  const std::map<R, const char*> textos = {
      {R::Sucesso, Sucesso},
      {R::CabecalhoRecusado, "Erro ao transferir arquivo [0]."},
      {R::CabecalhoSemResposta, "Erro ao transferir arquivo [4]."},
      {R::CabecalhoLimite, "Erro ao transferir arquivo: cabeçalho recusado repetidas vezes."}};
  for (const auto& c : casos) {
    NovoCaso();
    impressora.respostas = c.respostas;
    // NovoCaso does not touch roteiro, so the count would otherwise run on from row to row.
    roteiro.limpezas = 0;
    EXPECT_EQ(Roda(), c.resultado) << c.nome;
    const auto tipos = impressora.Tipos();
    const int escritas = static_cast<int>(std::count(tipos.begin(), tipos.end(), "cabecalho"));
    // For this row the table's numbers of writings and purges are not read; the writings are held
    // to the limit constant instead.
    if (c.resultado == R::CabecalhoLimite) {
      EXPECT_EQ(escritas, tempos::MaxEscritasCabecalho) << c.nome;
    } else {
      EXPECT_EQ(escritas, c.escritas) << c.nome;
      EXPECT_EQ(roteiro.limpezas, c.limpezas) << c.nome;
    }
    EXPECT_EQ(observador.mensagens, std::vector<std::string>{textos.at(c.resultado)}) << c.nome;
    // Blocks may go out only when the header was let through, which in this table is the same as
    // success.
    EXPECT_EQ(std::count(tipos.begin(), tipos.end(), "bloco") > 0, c.resultado == R::Sucesso)
        << c.nome;
  }
}

TEST_F(Transfere, CabecalhoQuinzeZeroDoisEsperaELimpaAntesDeReescrever) {
  impressora.respostas = {{"cabecalho.1", Bytes{0x15, 0x02}}};
  ASSERT_EQ(Roda(), R::Sucesso);
  // The single 15 02 turns one pause of 250 into three: one for each of the two writings and one
  // for the wait between them.
  EXPECT_EQ(relogio.pausas, (std::vector<long>{100, 100, 5000, 250, 250, 250, 50, 50, 200}));
}

TEST_F(Transfere, BlocoSemRespostaSerialTentaCincoVezes) {
  impressora.respostas = {{"bloco.1.1", std::nullopt}};
  EXPECT_EQ(Roda(), R::ImpressoraNaoResponde);
  // The first 50 belongs to block 0. Block 1 then takes five rounds of 50 and 250, one for each
  // empty read, before the transfer gives up.
  EXPECT_EQ(PausasDosBlocos(),
            (std::vector<long>{50, 50, 250, 50, 250, 50, 250, 50, 250, 50, 250}));
  EXPECT_EQ(impressora.Indices(), (std::vector<int>{0, 1})) << "silence is not a resend";
  EXPECT_EQ(observador.mensagens, std::vector<std::string>{"Impressora não responde!"});
  // The entry packet was answered before the silence began, so the printer still counts as being
  // in update mode.
  EXPECT_TRUE(emModo);
}

TEST_F(Transfere, RedeDesisteNaPrimeiraLeituraVazia) {
  UsaRede();
  impressora.respostas = {{"bloco.1.1", std::nullopt}};
  EXPECT_EQ(Roda(), R::ImpressoraNaoResponde);
  // The same silence as on the serial line, but a single round of 50 and 250 ends it.
  EXPECT_EQ(PausasDosBlocos(), (std::vector<long>{50, 50, 250}));
  EXPECT_EQ(observador.mensagens, std::vector<std::string>{"Impressora não responde!"});
}

// A send that fails on the network is an outcome like any other: before the entry packet the
// program goes on, after it the user hears the printer waits in update mode, and the program ends.
TEST_F(Transfere, ConexaoPerdidaNaRede) {
  const struct {
    int envio;  // 1 version query, 2 entry, 3 header, 4 first block, 6 end
    R resultado;
    // Also the value expected of emModo and of the message's mention of update mode: all three
    // change together once the entry packet has gone through.
    bool termina;
    // The packets that arrived before the failed send; the one that failed is not among them.
    std::vector<std::string> recebidos;
  } casos[] = {
      {1, R::ConexaoPerdida, false, {}},
      {2, R::ConexaoPerdida, false, {"versao"}},
      {4, R::ConexaoPerdidaEmModo, true, {"versao", "entrada", "cabecalho"}},
      {6, R::ConexaoPerdidaEmModo, true, {"versao", "entrada", "cabecalho", "bloco", "bloco"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.envio);
    NovoCaso();
    // A new link for each row, so that no row starts on the connection the row before has lost. It
    // needs no AbrePorta, as the network connection takes the port's place.
    link = teste::LinkFalso(roteiro);
    auto conexao = std::make_unique<teste::ConexaoFalsa>(impressora);
    // Set before the connection is moved into the link, which owns it from then on.
    conexao->falhaNoEnvio = c.envio;
    link->UsaConexao(std::move(conexao));
    EXPECT_EQ(Roda(), c.resultado);
    EXPECT_EQ(impressora.Tipos(), c.recebidos);
    EXPECT_EQ(Descreve(c.resultado).termina, c.termina);
    EXPECT_EQ(emModo, c.termina);
    ASSERT_EQ(observador.mensagens.size(), 1u);
    EXPECT_NE(observador.mensagens[0].find("Conexão com a impressora perdida!"), std::string::npos);
    EXPECT_EQ(observador.mensagens[0].find("modo de atualização") != std::string::npos, c.termina);
    // The detail names the system call that failed.
    EXPECT_NE(desfecho.Detalhe.find("send"), std::string::npos);
  }
}

TEST_F(Transfere, RedeCaminhoFeliz) {
  UsaRede();
  ASSERT_EQ(Roda(), R::Sucesso);
  // The same pauses as on the serial line: while replies arrive, the kind of link does not change
  // the timing.
  EXPECT_EQ(relogio.pausas, (std::vector<long>{100, 100, 5000, 250, 50, 50, 200}));
}

// The end packet's reply is judged by what the reply area holds after the wait, whether or not
// anything new arrived.
TEST_F(Transfere, FimJulgaAAreaComoEstiver) {
  const struct {
    std::optional<Bytes> resposta;
    R resultado;
    std::vector<std::string> mensagens;
  } casos[] = {
      // Nothing came: the last block's 06 00 is still in the area.
      {std::nullopt, R::Sucesso, {Sucesso}},
      {Bytes{0x15, 0x04}, R::FimRecusado, {"Erro ao transferir arquivo [5]."}},
      {Bytes{0x15, 0x01}, R::FimSemMensagem, {}},
  };
  for (const auto& c : casos) {
    NovoCaso();
    impressora.respostas = {{"fim", c.resposta}};
    EXPECT_EQ(Roda(), c.resultado);
    // For 15 01 the list is empty: the outcome has no text, so the user is told nothing, though
    // the program still ends.
    EXPECT_EQ(observador.mensagens, c.mensagens);
    EXPECT_EQ(observador.eventos.back(), "termina");
  }
}

TEST_F(Transfere, ReinicioNoBlocoSeteVoltaAoZeroSemCabecalho) {
  // Exactly ten blocks, with no padding in the last.
  UsaImagem(Imagem(10 * 1024));
  impressora.respostas = {{"bloco.7.1", Bytes{0x15, 0x03}}};
  ASSERT_EQ(Roda(), R::Sucesso);
  // Blocks 0 to 7, then 0 to 9 from the start again: 18 writings.
  std::vector<int> indices(8);
  std::iota(indices.begin(), indices.end(), 0);
  for (int i = 0; i < 10; ++i) indices.push_back(i);
  EXPECT_EQ(impressora.Indices(), indices);
  const auto tipos = impressora.Tipos();
  // A restart goes back to block 0 without sending the header a second time.
  EXPECT_EQ(std::count(tipos.begin(), tipos.end(), "cabecalho"), 1);
  // After block 7's read: 5000 ms, a purge, the bar back at 0, block 0 again.
  const auto pausas = PausasDosBlocos();
  // Blocks 0 to 7 take entries 0 to 7, one 50 each, so the restart's wait is entry 8.
  EXPECT_EQ(pausas[8], 5000);
  const auto& ev = observador.eventos;
  const auto pos7 = std::find(ev.begin(), ev.end(), "pos:7");
  ASSERT_NE(pos7, ev.end());
  EXPECT_EQ(*(pos7 + 1), "pos:0");
  // The two purges of any good run, and one for the restart.
  EXPECT_EQ(roteiro.limpezas, 3);
  EXPECT_EQ(reinicios, 1);
}

TEST_F(Transfere, ReenviosEReiniciosTemLimite) {
  const struct {
    Bytes resposta;
    R resultado;
    // The first writing is not a resend, hence the + 1. A 15 03 on block 0 restarts at block 0
    // itself, so each restart also costs one writing.
    int escritas;
  } casos[] = {
      {{0x15, 0x01}, R::BlocoLimiteReenvios, tempos::MaxReenviosBloco + 1},
      {{0x15, 0x05}, R::BlocoLimiteReenvios, tempos::MaxReenviosBloco + 1},
      {{0x06, 0x01}, R::BlocoLimiteReenvios, tempos::MaxReenviosBloco + 1},  // nonsense for ever
      {{0x15, 0x03}, R::BlocoLimiteReinicios, tempos::MaxReinicios + 1},
  };
  for (const auto& c : casos) {
    NovoCaso();
    // The script has to outlast the limits: once it ran out, the printer's usual answer would
    // decide the run instead.
    for (int w = 1; w <= 100; ++w)
      impressora.respostas["bloco.0." + std::to_string(w)] = c.resposta;
    EXPECT_EQ(Roda(), c.resultado);
    EXPECT_EQ(static_cast<int>(impressora.Indices().size()), c.escritas);
    EXPECT_EQ(observador.eventos.back(), "termina");
    EXPECT_EQ(observador.mensagens.size(), 1u);
    EXPECT_EQ(observador.mensagens[0], Descreve(c.resultado).texto);
  }
}

TEST_F(Transfere, TextoProntoSoNoInicioDaResposta) {
  // Sent one after the other once the entry packet is answered. "AAAA" is not the ready text, so
  // the transfer waits 50 and reads again; that is the lone 50 between the 5000 and the header's
  // 250.
  impressora.depoisDaEntrada = {BytesDe("AAAA"), BytesDe("DEADBEEF")};
  ASSERT_EQ(Roda(), R::Sucesso);
  EXPECT_EQ(std::vector<long>(relogio.pausas.begin(), relogio.pausas.begin() + 5),
            (std::vector<long>{100, 100, 5000, 50, 250}));

  NovoCaso();
  impressora.depoisDaEntrada = {BytesDe("xDEADBEEF")};
  // The sum below starts at the fourth pause, which would otherwise belong to the run above.
  relogio.pausas.clear();
  EXPECT_EQ(Roda(), R::ProntoNaoVeio);
  EXPECT_EQ(impressora.Tipos(), (std::vector<std::string>{"versao", "entrada"}));
  EXPECT_EQ(observador.mensagens,
            std::vector<std::string>{"A impressora não ficou pronta para receber o arquivo!"});
  EXPECT_EQ(observador.eventos.back(), "termina");
  // Leaves out version, entry and erase. What remains is the polling for the ready text, which
  // must add up to the bound exactly, neither stopping short nor running over.
  const long esperado = std::accumulate(relogio.pausas.begin() + 3, relogio.pausas.end(), 0L);
  EXPECT_EQ(esperado, tempos::EsperaProntoMaxima.count());
}

// Before the printer enters update mode a failure leaves the program running.
TEST_F(Transfere, FalhasAntesDoModoDeAtualizacao) {
  const struct {
    const char* nome;
    std::string erroImagem;
    std::map<std::string, std::optional<Bytes>> respostas;
    std::vector<Bytes> depoisDaEntrada;
    R resultado;
    // Empty for the image row: the image is checked before a single byte is sent, so a bad file
    // leaves the printer untouched.
    std::vector<std::string> pacotes;
    // An empty list means the events are not compared. In the failing rows the message is the only
    // event, so the progress window has not been prepared by then.
    std::vector<std::string> eventos;
  } casos[] = {
      {"imagem",
       "Firmware não enviado: arquivo de firmware não encontrado: /x/20001.bin.",
       {},
       {BytesDe("DEADBEEF")},
       R::ImagemInvalida,
       {},
       {"msg:Erro:erro"}},
      {"versão calada",
       "",
       {{"versao", std::nullopt}},
       {},
       R::SemRespostaVersao,
       {"versao"},
       {"msg:Erro:erro"}},
      {"entrada calada",
       "",
       {{"entrada", std::nullopt}},
       {},
       R::SemRespostaEntrada,
       {"versao", "entrada"},
       {"msg:Erro:erro"}},
      {"entrada com lixo segue",
       "",
       {{"entrada", Bytes{0xA5}}},
       {BytesDe("DEADBEEF")},
       R::Sucesso,
       {"versao", "entrada", "cabecalho", "bloco", "bloco", "fim"},
       {}},
  };
  for (const auto& c : casos) {
    NovoCaso();
    impressora.respostas = c.respostas;
    impressora.depoisDaEntrada = c.depoisDaEntrada;
    erroImagem = c.erroImagem;
    // The image outlives the row, so it is dropped for a failed load and made again for the
    // others.
    if (!c.erroImagem.empty())
      imagem.reset();
    else
      UsaImagem(Imagem(1500));
    EXPECT_EQ(Roda(), c.resultado) << c.nome;
    EXPECT_EQ(impressora.Tipos(), c.pacotes) << c.nome;
    if (!c.eventos.empty()) {
      EXPECT_EQ(observador.eventos, c.eventos) << c.nome;
    }
    // The last row does enter update mode, so only the failing rows are held to this.
    EXPECT_FALSE(emModo && c.resultado != R::Sucesso) << c.nome;
  }
  EXPECT_EQ(Descreve(R::SemRespostaVersao).texto, "Tente novamente!");
  EXPECT_FALSE(Descreve(R::SemRespostaEntrada).termina);
}

// The source is made while all the images exist, yet it reports the one removed afterwards: that
// file is looked for when its model is asked for, not when the source is made. A failed load gives
// no image and an error that names the file.
TEST(FonteDaPasta, CarregaConfereEPrepara) {
  const auto pasta = teste::PastaDoTeste("zq417-fonte");
  teste::GravaImagensSubstitutas(pasta);
  const auto fonte = FonteDaPasta(pasta);
  const auto boa = fonte(*ModeloPorCodigo(20003));
  ASSERT_TRUE(boa.Preparada) << boa.Erro;
  // 329 blocks agree with a last block index of 328.
  EXPECT_EQ(boa.Preparada->TotalBlocos, 329);
  EXPECT_EQ(boa.Preparada->SomaFirmware, 0x5ADF);
  std::filesystem::remove(pasta / "20002.bin");
  const auto ruim = fonte(*ModeloPorCodigo(20002));
  EXPECT_FALSE(ruim.Preparada);
  EXPECT_NE(ruim.Erro.find("20002.bin"), std::string::npos) << ruim.Erro;
  std::filesystem::remove_all(pasta);
}

}  // namespace
}  // namespace zq417
