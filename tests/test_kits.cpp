// Signed firmware kits against the emulator: one table of kits, each row made by the test with its
// own keys (openssl, through the maker's scripts/kit.sh), the images chosen as the programs choose
// them, the printer identified and, when offered, updated. Each row checks what the printer
// received (nothing, when a kit is refused) and what the user is told. The keys the kits must
// verify under are given to the choice, as a program gives its built-in ones.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/Relogio.h"
#include "printer/ConducaoVisita.h"
#include "printer/Impressora.h"
#include "protocol/Catalogo.h"
#include "tests/apoio/Ambiente.h"
#include "tests/apoio/EmuladorExterno.h"
#include "tests/apoio/KitsDeTeste.h"
#include "tests/apoio/PortaFalsa.h"
#include "tests/standin/ImagensSubstitutas.h"
#include "update/Imagens.h"
#include "update/Kits.h"
#include "update/Transferencia.h"

namespace zq417 {
namespace {

namespace fs = std::filesystem;
using teste::Bytes;
using teste::EmuladorExterno;

const ModeloImpressora& L() {
  return *ModeloPorCodigo(20001);
}

// The image a kit brings: a few blocks of bytes of its own, which no catalogue row describes.
Bytes ImagemDeKit(std::uint8_t semente, std::size_t tamanho = 2600) {
  Bytes b(tamanho);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + semente);
  return b;
}

// The catalogue's stand-in, built into the "program" of some rows.
std::span<const std::uint8_t> EmbutidaDeTeste(std::int32_t codigo) {
  static const Bytes l = teste::GeraImagemSubstituta(*ModeloPorCodigo(20001));
  return codigo == 20001 ? std::span<const std::uint8_t>(l) : std::span<const std::uint8_t>();
}

struct Caso {
  const char* nome;
  // Makes the technician's folder `pasta`, with the keys of the fixture.
  std::function<void(const fs::path& pasta)> prepara;
  bool chaves = true;     // the "program" trusts key A (otherwise no key at all)
  bool embutida = false;  // and carries the stand-in of 20001
  bool desenvolvimento = false;
  bool permiteAntiga = false;
  const char* dataImpressora = "01/02/2016 10:20:30";
  // What the printer is offered ("" when nothing), what it receives (null: nothing), what the
  // user reads among the refusals and warnings, and where the image came from.
  std::string oferta;
  std::function<Bytes()> recebida;
  std::string mensagem;
  OrigemFirmware origem = OrigemFirmware::Nenhuma;
};

struct Resultado {
  std::string oferta;
  std::string semImagem;  // the printer was identified with no usable image: why
  std::string mensagens;  // every refusal and warning, and the transfer's own words
  OrigemFirmware origem = OrigemFirmware::Nenhuma;
  Bytes recebida;
  std::string erro;
};

class KitsDeFirmware : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta = teste::PastaDoTeste("zq417-kits");
    a = teste::NovaChave(pasta / "chaves", "a");
    b = teste::NovaChave(pasta / "chaves", "b");
    imagens = pasta / "imagens";
    teste::GravaBytes(imagens / "1" / "20001.bin", ImagemDeKit(1));
    teste::GravaBytes(imagens / "2" / "20001.bin", ImagemDeKit(2, 5000));
  }
  void TearDown() override { fs::remove_all(pasta); }

  // One row: the images chosen from the row's folder, the printer identified with the offer they
  // make and, when offered, sent the image chosen for it.
  Resultado Roda(const Caso& c, const fs::path& tecnico) {
    Resultado r;
    try {
      EmuladorExterno impressora = EmuladorExterno::Tcp(tecnico.parent_path() / "impressora.json",
                                                        {"--date", c.dataImpressora});
      FontesFirmware fontes;
      fontes.pastas = {tecnico};
      if (c.chaves) fontes.chaves = LeChaves(std::vector<std::string_view>{chavePublicaA});
      if (c.embutida) fontes.Embutidas = EmbutidaDeTeste;
      fontes.desenvolvimento = c.desenvolvimento;
      fontes.permiteAntiga = c.permiteAntiga;
      const auto disponivel = std::make_shared<const FirmwareDisponivel>(EscolheFirmware(fontes));
      for (const Recusa& recusa : disponivel->recusas) r.mensagens += recusa.Texto() + "\n";
      r.origem = disponivel->De(20001)->origem;
      r.mensagens += disponivel->De(20001)->aviso + "\n";

      // The visit the command line makes to the printer, answered "sim".
      const Destino destino = Destino::Rede("127.0.0.1", impressora.Porta());
      OpcoesVisita opcoes;
      opcoes.alvo = destino.texto;
      opcoes.serial = false;
      opcoes.oferta = disponivel->Oferta();
      MaquinaVisita visita(opcoes);
      Impressora imp;
      FrenteVisita nenhuma;
      Cancelamento cancelamento;
      CondutorVisita condutor(visita, imp, destino, RelogioReal(), FonteDe(disponivel), nenhuma,
                              cancelamento);
      const bool oferecida = condutor.Conduz();
      const RelatorioVisita& relatorio = visita.Relatorio();
      if (!relatorio.Identificada())
        throw std::runtime_error("não identificada: " + relatorio.texto);
      r.semImagem = visita.Identificada().semImagem;
      if (oferecida) {
        r.oferta = relatorio.versaoNova + " (" + relatorio.dataNova + ")";
        condutor.Responde(true);
        condutor.Conduz();
        r.mensagens += relatorio.texto + "\n";
      }
      imp.Fecha();
      r.recebida = impressora.Recebida();
    } catch (const std::exception& e) {
      r.erro = e.what();
    }
    return r;
  }

  fs::path pasta, imagens;
  teste::ChaveDeTeste a, b;
  std::string chavePublicaA;
};

TEST_F(KitsDeFirmware, SoOKitAssinadoEInteiroChegaAImpressora) {
  chavePublicaA = a.Pem();
  const Bytes k1 = ImagemDeKit(1), k2 = ImagemDeKit(2, 5000);
  const Bytes embutida(EmbutidaDeTeste(20001).begin(), EmbutidaDeTeste(20001).end());
  const auto kit = [&](const fs::path& destino, const fs::path& chave, int sequencia,
                       const std::string& versao, const std::string& data, const char* imagem) {
    teste::FazKit(destino, chave, sequencia, versao, data, {imagens / imagem / "20001.bin"});
  };
  const auto troca = [](const fs::path& arquivo, std::function<void(Bytes&)> mudanca) {
    Bytes bytes = teste::LeBytes(arquivo);
    mudanca(bytes);
    teste::GravaBytes(arquivo, bytes);
  };
  const std::string recusado = " recusado: ";

  const std::vector<Caso> casos = {
      {"kit bom e mais novo: oferecido e enviado exatamente",
       [&](const fs::path& p) { kit(p / "kit", a.privada, 1, "03.30.00", "01/12/2026", "1"); },
       true, false, false, false, "01/02/2016 10:20:30", "03.30.00 (01/12/2026)",
       [&] { return k1; }, "", OrigemFirmware::Kit},
      {"um byte da imagem mudado",
       [&](const fs::path& p) {
         kit(p / "kit", a.privada, 1, "03.30.00", "01/12/2026", "1");
         troca(p / "kit" / "20001.bin", [](Bytes& b) { b[100] ^= 0x01; });
       },
       true, false, false, false, "01/02/2016 10:20:30", "", nullptr,
       "recusado: 20001.bin com soma", OrigemFirmware::Nenhuma},
      {"dois bytes trocados de lugar: tamanho e soma iguais",
       [&](const fs::path& p) {
         kit(p / "kit", a.privada, 1, "03.30.00", "01/12/2026", "1");
         troca(p / "kit" / "20001.bin", [](Bytes& b) { std::swap(b[10], b[11]); });
       },
       true, false, false, false, "01/02/2016 10:20:30", "", nullptr, "20001.bin com SHA-256 ",
       OrigemFirmware::Nenhuma},
      {"um byte de kit.json mudado",
       [&](const fs::path& p) {
         kit(p / "kit", a.privada, 1, "03.30.00", "01/12/2026", "1");
         troca(p / "kit" / "kit.json", [](Bytes& b) {
           *std::find(b.begin(), b.end(), static_cast<std::uint8_t>('1')) = '2';
         });
       },
       true, false, false, false, "01/02/2016 10:20:30", "", nullptr,
       "kit" + recusado + "a assinatura (kit.json.sig) não confere", OrigemFirmware::Nenhuma},
      {"assinado com outra chave",
       [&](const fs::path& p) { kit(p / "kit", b.privada, 1, "03.30.00", "01/12/2026", "1"); },
       true, false, false, false, "01/02/2016 10:20:30", "", nullptr,
       "kit" + recusado + "a assinatura (kit.json.sig) não confere", OrigemFirmware::Nenhuma},
      {"nome que não é o do código, assinado",
       [&](const fs::path& p) {
         kit(p / "kit", a.privada, 1, "03.30.00", "01/12/2026", "1");
         std::ifstream f(p / "kit" / "kit.json");
         std::string texto{std::istreambuf_iterator<char>(f), {}};
         texto.replace(texto.find("ZQ417 L"), 7, "ZQ417 H");
         std::ofstream(p / "kit" / "kit.json", std::ios::binary) << texto;
         teste::AssinaDeNovo(p / "kit", a.privada);
       },
       true, false, false, false, "01/02/2016 10:20:30", "", nullptr,
       "o nome \"ZQ417 H\" não é o do código 20001 (\"ZQ417 L\")", OrigemFirmware::Nenhuma},
      {"kit recusado não tira a embutida: vai a embutida",
       [&](const fs::path& p) {
         kit(p / "kit", a.privada, 1, "03.30.00", "01/12/2026", "1");
         troca(p / "kit" / "20001.bin", [](Bytes& b) { std::swap(b[10], b[11]); });
       },
       true, true, false, false, "01/02/2016 10:20:30", "03.20.00 (04/10/2017)",
       [&] { return embutida; }, "kit" + recusado + "20001.bin com SHA-256 ",
       OrigemFirmware::Embutida},
      {"dois kits bons: a maior sequência vence, não a ordem nem a versão",
       [&](const fs::path& p) {
         kit(p / "a-primeiro", a.privada, 4, "03.40.00", "01/03/2027", "1");
         kit(p / "b-segundo", a.privada, 9, "03.30.00", "01/12/2026", "2");
       },
       true, false, false, false, "01/02/2016 10:20:30", "03.30.00 (01/12/2026)",
       [&] { return k2; }, "", OrigemFirmware::Kit},
      {"kit mais antigo que a embutida: não oferecido, vai a embutida",
       [&](const fs::path& p) { kit(p / "kit", a.privada, 3, "03.15.00", "01/06/2016", "1"); },
       true, true, false, false, "01/02/2016 10:20:30", "03.20.00 (04/10/2017)",
       [&] { return embutida; }, "traz 03.15.00 (01/06/2016), mais antiga que a embutida",
       OrigemFirmware::Embutida},
      {"kit mais antigo com --allow-older: o do kit",
       [&](const fs::path& p) { kit(p / "kit", a.privada, 3, "03.15.00", "01/06/2016", "1"); },
       true, true, false, true, "01/02/2016 10:20:30", "03.15.00 (01/06/2016)", [&] { return k1; },
       "", OrigemFirmware::Kit},
      {"kit mais antigo que a impressora: nada oferecido, nem com --allow-older",
       [&](const fs::path& p) { kit(p / "kit", a.privada, 3, "03.15.00", "01/06/2016", "1"); },
       true, true, false, true, "04/10/2017 00:00:00", "", nullptr, "", OrigemFirmware::Kit},
      {"imagem solta de tamanho e soma certos que não é a embutida: recusada",
       [&](const fs::path& p) {
         teste::GravaBytes(p / "20001.bin", teste::GeraImagemSubstituta(L(), 3));
       },
       true, false, false, false, "01/02/2016 10:20:30", "", nullptr,
       "20001.bin recusada: fora de um kit assinado", OrigemFirmware::Nenhuma},
      {"imagem solta igual à embutida: vale a embutida",
       [&](const fs::path& p) {
         teste::GravaBytes(p / "20001.bin", teste::GeraImagemSubstituta(L()));
       },
       true, true, false, false, "01/02/2016 10:20:30", "03.20.00 (04/10/2017)",
       [&] { return embutida; }, "", OrigemFirmware::Embutida},
      {"imagem solta num programa de desenvolvimento: enviada, marcada como de pasta",
       [&](const fs::path& p) {
         teste::GravaBytes(p / "20001.bin", teste::GeraImagemSubstituta(L(), 3));
       },
       false, false, true, false, "01/02/2016 10:20:30", "03.20.00 (04/10/2017)",
       [&] { return teste::GeraImagemSubstituta(L(), 3); }, "", OrigemFirmware::Pasta},
      // Two kits of one sequence that disagree: which is newer cannot be told, and a folder's
      // name must not decide it. Neither is used; each is named with the other.
      {"dois kits da mesma sequência com imagens diferentes: nenhum",
       [&](const fs::path& p) {
         kit(p / "a", a.privada, 5, "03.30.00", "01/12/2026", "1");
         kit(p / "b", a.privada, 5, "03.40.00", "01/03/2027", "2");
       },
       true, false, false, false, "01/02/2016 10:20:30", "", nullptr,
       "/a recusado: tem a mesma sequência (5) que o kit ", OrigemFirmware::Nenhuma},
      {"dois kits da mesma sequência, com a embutida: vai a embutida",
       [&](const fs::path& p) {
         kit(p / "c", a.privada, 5, "03.40.00", "01/03/2027", "2");
         kit(p / "d", a.privada, 5, "03.30.00", "01/12/2026", "1");
       },
       true, true, false, false, "01/02/2016 10:20:30", "03.20.00 (04/10/2017)",
       [&] { return embutida; }, "tem a mesma sequência (5) que o kit ", OrigemFirmware::Embutida},
      // A copy of a kit beside it is the same kit.
      {"o mesmo kit em duas pastas: aceito",
       [&](const fs::path& p) {
         kit(p / "a", a.privada, 5, "03.30.00", "01/12/2026", "1");
         fs::copy(p / "a", p / "b", fs::copy_options::recursive);
       },
       true, false, false, false, "01/02/2016 10:20:30", "03.30.00 (01/12/2026)",
       [&] { return k1; }, "", OrigemFirmware::Kit},
  };

  // Every row's folder first (openssl runs here), then every row at once: each waits on its own
  // printer's pauses.
  std::vector<fs::path> tecnicos;
  for (std::size_t i = 0; i < casos.size(); ++i) {
    tecnicos.push_back(pasta / ("caso" + std::to_string(i)) / "firmware");
    fs::create_directories(tecnicos.back());
    casos[i].prepara(tecnicos.back());
  }
  std::vector<Resultado> resultados(casos.size());
  std::vector<std::thread> fios;
  for (std::size_t i = 0; i < casos.size(); ++i)
    fios.emplace_back([&, i] { resultados[i] = Roda(casos[i], tecnicos[i]); });
  for (auto& f : fios) f.join();

  for (std::size_t i = 0; i < casos.size(); ++i) {
    const Caso& c = casos[i];
    const Resultado& r = resultados[i];
    SCOPED_TRACE(c.nome);
    ASSERT_EQ(r.erro, "");
    EXPECT_EQ(r.oferta, c.oferta);
    EXPECT_EQ(r.origem, c.origem);
    if (c.recebida) {
      const Bytes esperada = c.recebida();
      ASSERT_GE(r.recebida.size(), esperada.size()) << r.mensagens;
      EXPECT_TRUE(std::equal(esperada.begin(), esperada.end(), r.recebida.begin()));
      // The rest of the last block is the zero fill.
      EXPECT_TRUE(std::all_of(r.recebida.begin() + static_cast<std::ptrdiff_t>(esperada.size()),
                              r.recebida.end(), [](std::uint8_t x) { return x == 0; }));
    } else {
      EXPECT_TRUE(r.recebida.empty()) << r.recebida.size() << " bytes received";
    }
    if (!c.mensagem.empty()) {
      EXPECT_NE(r.mensagens.find(c.mensagem), std::string::npos) << r.mensagens;
    }
    // With no usable image left, the printer is offered nothing, not even the catalogue's version,
    // and what was refused is named with its folder.
    EXPECT_EQ(r.semImagem.empty(), c.origem != OrigemFirmware::Nenhuma) << r.semImagem;
    if (c.origem == OrigemFirmware::Nenhuma) {
      EXPECT_NE(r.semImagem.find("nenhum kit aceito traz o modelo 20001"), std::string::npos)
          << r.semImagem;
      EXPECT_NE(r.mensagens.find(TextoDoCaminho(tecnicos[i])), std::string::npos) << r.mensagens;
    }
  }
}

}  // namespace
}  // namespace zq417

namespace zq417 {
namespace {

// kit.json as a maker's tool might get it wrong, each signed again with the trusted key: the
// signature holds, and the kit is still refused whole, saying why; fields it does not know are
// ignored. A kit is found as the firmware folder itself, and a key of two trusted verifies it.
TEST_F(KitsDeFirmware, KitJsonAssinadoMasForaDoFormato) {
  using Json = nlohmann::json;
  const fs::path base = pasta / "base";
  teste::FazKit(base, a.privada, 1, "03.30.00", "01/12/2026", {imagens / "1" / "20001.bin"});
  std::ifstream arquivo(base / "kit.json", std::ios::binary);
  const Json certo = Json::parse(arquivo);
  const auto muda = [&](const std::function<void(Json&)>& mudanca) {
    Json j = certo;
    mudanca(j);
    return j.dump(2);
  };
  const struct {
    const char* nome;
    std::string texto;
    std::string motivo;  // a part of the refusal; empty: accepted
  } casos[] = {
      {"não é JSON", "{\"kit\": 1, \"sequence\": ", "kit.json não é um objeto JSON válido"},
      {"formato 2", muda([](Json& j) { j["kit"] = 2; }), "formato conhecido"},
      {"sequência zero", muda([](Json& j) { j["sequence"] = 0; }), "não é um inteiro positivo"},
      {"sequência em texto", muda([](Json& j) { j["sequence"] = "7"; }),
       "não é um inteiro positivo"},
      {"código fora do catálogo", muda([](Json& j) { j["images"][0]["code"] = 29999; }),
       "código 29999 fora do catálogo"},
      {"código duas vezes", muda([](Json& j) { j["images"].push_back(j["images"][0]); }),
       "listado duas vezes"},
      {"31 de fevereiro", muda([](Json& j) { j["images"][0]["date"] = "31/02/2026"; }),
       "\"date\" não é uma data"},
      {"arquivo fora da pasta", muda([](Json& j) { j["images"][0]["file"] = "../20001.bin"; }),
       "não é um nome de arquivo simples"},
      {"arquivo ausente", muda([](Json& j) { j["images"][0]["file"] = "30001.bin"; }), "30001.bin"},
      {"campos novos", muda([](Json& j) {
         j["notes"] = "lote 7";
         j["images"][0]["channel"] = "stable";
       }),
       ""},
  };
  const auto chaves = LeChaves(std::vector<std::string_view>{a.Pem()});
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const fs::path kit = pasta / "linhas" / std::to_string(&c - casos);
    fs::create_directories(kit.parent_path());
    fs::copy(base, kit, fs::copy_options::recursive);
    teste::GravaBytes(kit / "kit.json", Bytes(c.texto.begin(), c.texto.end()));
    teste::AssinaDeNovo(kit, a.privada);
    const ConferenciaKit conferencia = ConfereKit(kit, chaves);
    if (c.motivo.empty()) {
      ASSERT_TRUE(conferencia.kit) << conferencia.motivo;
      EXPECT_EQ(conferencia.kit->imagens.at(0).versao, "03.30.00");
    } else {
      EXPECT_FALSE(conferencia.kit);
      EXPECT_NE(conferencia.motivo.find(c.motivo), std::string::npos) << conferencia.motivo;
    }
  }

  EXPECT_EQ(PastasDeKits({base}), std::vector<fs::path>{base});
  const std::string pemA = a.Pem(), pemB = b.Pem();
  EXPECT_TRUE(ConfereKit(base, LeChaves(std::vector<std::string_view>{pemB, pemA})).kit);
  const ConferenciaKit soB = ConfereKit(base, LeChaves(std::vector<std::string_view>{pemB}));
  EXPECT_FALSE(soB.kit);
  EXPECT_NE(soB.motivo.find("assinatura"), std::string::npos) << soB.motivo;
}

}  // namespace
}  // namespace zq417

namespace zq417 {
namespace {

// Runs `corpo` as a user with no special rights (nobody), in a child process, and returns what it
// wrote: root reads any folder, and a folder closed to its user is only closed to another.
std::string ComoUsuarioComum(const std::function<std::string()>& corpo) {
  int tubo[2];
  if (::pipe(tubo) != 0) return "pipe falhou";
  const pid_t filho = ::fork();
  if (filho == 0) {
    ::close(tubo[0]);
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(3);
    const std::string texto = corpo();
    [[maybe_unused]] const ssize_t n = ::write(tubo[1], texto.data(), texto.size());
    ::_exit(0);
  }
  ::close(tubo[1]);
  std::string texto;
  char pedaco[4096];
  for (ssize_t n; (n = ::read(tubo[0], pedaco, sizeof pedaco)) > 0;)
    texto.append(pedaco, static_cast<std::size_t>(n));
  ::close(tubo[0]);
  int estado = 0;
  ::waitpid(filho, &estado, 0);
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
  return texto;
}

// A folder where kits are looked for that cannot be read is refused and named with the system's
// reason, never passed over: the newest kit may be in it. A folder that does not exist holds no
// kit and is no refusal. The kits that can be read are still taken.
TEST_F(KitsDeFirmware, PastaIlegivelRecusadaComOMotivo) {
  chavePublicaA = a.Pem();
  const fs::path tecnico = pasta / "tecnico";
  teste::FazKit(tecnico / "antigo", a.privada, 1, "03.30.00", "01/12/2026",
                {imagens / "1" / "20001.bin"});
  teste::FazKit(tecnico / "novo", a.privada, 9, "03.40.00", "01/03/2027",
                {imagens / "2" / "20001.bin"});
  fs::permissions(tecnico / "novo", fs::perms::none);
  // A path longer than the system takes (ENAMETOOLONG).
  fs::path longa = pasta;
  while (longa.native().size() < 5000) longa /= std::string(200, 'l');
  const std::string texto = ComoUsuarioComum([&] {
    FontesFirmware fontes;
    fontes.pastas = {longa, pasta / "nao-existe", tecnico};
    fontes.chaves = LeChaves(std::vector<std::string_view>{chavePublicaA});
    const FirmwareDisponivel d = EscolheFirmware(fontes);
    std::string t = "oferta " + d.De(20001)->versao + "\n";
    for (const Recusa& r : d.recusas) t += r.Texto() + "\n";
    return t;
  });
  fs::permissions(tecnico / "novo", fs::perms::owner_all);
  EXPECT_EQ(texto,
            "oferta 03.30.00\n"
            "pasta " +
                CaminhoCitado(longa) +
                " recusada: a pasta não pôde ser lida (File name too long)\n"
                "pasta " +
                TextoDoCaminho(tecnico / "novo") +
                " recusada: a pasta não pôde ser lida (Permission denied)\n");
}

}  // namespace
}  // namespace zq417

namespace zq417 {
namespace {

// The maker's tool refuses what the programs would refuse, before signing anything: a day that is
// not in the calendar, a model given two images, an empty image. What it signs, the programs take.
TEST_F(KitsDeFirmware, FerramentaRecusaOQueOProgramaRecusa) {
  teste::GravaBytes(imagens / "vazia" / "20001.bin", {});
  const struct {
    const char* nome;
    std::string data;
    std::vector<fs::path> imagens;
    std::string erro;  // a part of what it says; empty: made, and accepted
  } casos[] = {
      {"31 de fevereiro",
       "31/02/2026",
       {imagens / "1" / "20001.bin"},
       "não é um dia do calendário"},
      {"29 de fevereiro de ano comum",
       "29/02/2026",
       {imagens / "1" / "20001.bin"},
       "não é um dia do calendário"},
      {"mês 13", "01/13/2026", {imagens / "1" / "20001.bin"}, "não é um dia do calendário"},
      {"a mesma imagem duas vezes",
       "01/12/2026",
       {imagens / "1" / "20001.bin", imagens / "2" / "20001.bin"},
       "o código 20001 já foi dado por outra imagem"},
      {"imagem vazia", "01/12/2026", {imagens / "vazia" / "20001.bin"}, "tem 0 bytes"},
      {"29 de fevereiro de ano bissexto", "29/02/2028", {imagens / "1" / "20001.bin"}, ""},
  };
  const auto chaves = LeChaves(std::vector<std::string_view>{a.Pem()});
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const fs::path kit = pasta / "ferramenta" / std::to_string(&c - casos);
    std::vector<std::string> args{teste::FerramentaKit(),
                                  "cria",
                                  "--key",
                                  a.privada.string(),
                                  "--sequence",
                                  "3",
                                  "--version",
                                  "03.30.00",
                                  "--date",
                                  c.data,
                                  kit.string()};
    for (const auto& i : c.imagens) args.push_back(i.string());
    teste::Processo p(args);
    const int codigo = p.Espera(std::chrono::seconds(60));
    if (c.erro.empty()) {
      ASSERT_EQ(codigo, 0) << p.Erros();
      const ConferenciaKit conferencia = ConfereKit(kit, chaves);
      EXPECT_TRUE(conferencia.kit) << conferencia.motivo;
    } else {
      EXPECT_EQ(codigo, 1);
      EXPECT_NE(p.Erros().find(c.erro), std::string::npos) << p.Erros();
      EXPECT_FALSE(fs::exists(kit / "kit.json.sig")) << "nothing signed";
    }
  }
}

}  // namespace
}  // namespace zq417
