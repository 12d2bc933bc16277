// The Windows programs under Wine, driven from Linux, on the network and the console: zq417.exe
// updates emulated printers over loopback TCP (Winsock), finds its images beside itself or in the
// technician's own folder, keeps its history there, leaves the console as it found it and holds a
// transfer through Ctrl-C. The serial ports: test_wine.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "tests/apoio/Ambiente.h"
#include "tests/apoio/EmuladorExterno.h"
#include "tests/apoio/KitsDeTeste.h"
#include "tests/apoio/Wine.h"

namespace zq417 {
namespace {

// The tests of a decision over the network run the test build paced at a tenth
// (zq417-ritmo-curto.exe; reads keep their bounds): a quarter of a minute less each. The update of
// one printer and the Ctrl-C keep the program's own pacing: the first is the transfer as Winsock
// carries it, the second needs the first printer still in its blocks when Ctrl-C arrives.
constexpr const char* RitmoCurto = "zq417-ritmo-curto.exe";

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using teste::CaminhoWine;
using teste::EmuladorExterno;
using teste::NoWine;
using teste::Processo;
using teste::ProgramaWindows;
using teste::Resultado;
using teste::RodaWine;
using teste::SemCr;
using teste::Wine;

std::string SemFimDeLinha(std::string texto) {
  while (!texto.empty() && (texto.back() == '\n' || texto.back() == ' ')) texto.pop_back();
  return texto;
}
// %LOCALAPPDATA% of the prefix, as the Windows programs see it and as a Linux path.
struct PastaLocal {
  std::string noWindows;
  fs::path noLinux;
};
PastaLocal PastaLocalDoWine() {
  const Resultado local = RodaWine({"cmd", "/c", "echo %LOCALAPPDATA%"});
  const Resultado unix = RodaWine({"winepath", "-u", SemFimDeLinha(local.saida)});
  return {SemFimDeLinha(local.saida), fs::path(SemFimDeLinha(unix.saida))};
}

std::vector<nlohmann::json> LinhasJson(const fs::path& arquivo) {
  std::ifstream entrada(arquivo, std::ios::binary);
  std::vector<nlohmann::json> linhas;
  for (std::string linha; std::getline(entrada, linha);) {
    linhas.push_back(nlohmann::json::parse(linha, nullptr, false));
    EXPECT_FALSE(linhas.back().is_discarded()) << "not a whole line: " << linha;
  }
  return linhas;
}

// The update also leaves its line in the history of the technician's own folder,
// %LOCALAPPDATA%\ZQ417\historico.jsonl, which zq417.exe history lists.
TEST_F(NoWine, AtualizaPelaRede) {
  const fs::path historico = PastaLocalDoWine().noLinux / "ZQ417" / "historico.jsonl";
  fs::remove(historico);
  EmuladorExterno impressora = EmuladorExterno::Tcp(pasta_ / "tcp.log.json");
  const std::string zq417 = InstalaComAcentos();
  const std::string alvo = "127.0.0.1:" + std::to_string(impressora.Porta());
  const Resultado upd = RodaWine({zq417, "update", "--yes", "--json", "--tcp", alvo});
  ASSERT_EQ(upd.codigo, 0) << upd.saida << upd.erros;
  EXPECT_EQ(nlohmann::json::parse(upd.saida)["result"], "updated");
  EXPECT_TRUE(ImagemCerta(impressora.Recebida()));

  const auto linhas = LinhasJson(historico);
  ASSERT_EQ(linhas.size(), 1u);
  const auto& h = linhas[0];
  EXPECT_EQ(h["schema"], 2);
  EXPECT_EQ(h["target"], alvo);
  EXPECT_EQ(h["result"], "updated");
  EXPECT_EQ(h["program"], "zq417");
  EXPECT_EQ(h["update_mode"], true);
  EXPECT_EQ(h["image"]["source"], "folder");
  EXPECT_EQ(h["image"]["folder"], CaminhoWine(fs::path(zq417).parent_path() / "firmware"));
  EXPECT_FALSE(h["host"].get<std::string>().empty());
  EXPECT_FALSE(h["user"].get<std::string>().empty());
  const Resultado lista = RodaWine({zq417, "history", "--json"});
  EXPECT_EQ(lista.codigo, 0) << lista.erros;
  EXPECT_EQ(nlohmann::json::parse(lista.saida), h);
}

// Two zq417.exe at once, each recording a line per printer as it ends, under the file's lock:
// every line whole, none lost.
TEST_F(NoWine, HistoricoDeDuasExecucoesAoMesmoTempo) {
  const fs::path historico = PastaLocalDoWine().noLinux / "ZQ417" / "historico.jsonl";
  fs::remove(historico);
  constexpr int Quantas = 40;
  EmuladorExterno frota = EmuladorExterno::Tcp(
      pasta_ / "frota.json", {"--firmware-version", "03.20.00", "--date", "04/10/2017 08:00:00"},
      Quantas);
  const auto enderecos = frota.Enderecos();
  // Up to date with the images the program has: without one, nothing says a printer is current.
  teste::GravaImagensSubstitutas(pasta_ / "firmware");
  teste::DefineAmbiente("ZQ417_FIRMWARE_DIR", CaminhoWine(pasta_ / "firmware"));
  std::vector<std::unique_ptr<Processo>> execucoes;
  for (int metade = 0; metade < 2; ++metade) {
    std::vector<std::string> args{Wine, ProgramaWindows("zq417.exe"), "update", "--yes", "--json"};
    for (int i = metade; i < Quantas; i += 2)
      args.insert(args.end(), {"--tcp", enderecos[static_cast<std::size_t>(i)]});
    execucoes.push_back(std::make_unique<Processo>(args));
  }
  for (auto& e : execucoes) EXPECT_EQ(e->Espera(120s), 3) << e->Erros();
  teste::RemoveAmbiente("ZQ417_FIRMWARE_DIR");
  std::set<std::string> alvos;
  for (const auto& h : LinhasJson(historico)) {
    if (h.is_discarded()) continue;
    EXPECT_EQ(h["result"], "up_to_date");
    alvos.insert(h["target"]);
  }
  EXPECT_EQ(alvos, std::set<std::string>(enderecos.begin(), enderecos.end()));
  EXPECT_EQ(LinhasJson(historico).size(), static_cast<std::size_t>(Quantas));
}

// A fleet of 20 emulated printers on zq417.exe's event loop (Winsock's completion ports), with a
// refused connection beside them: one printer falls silent mid-transfer and ends at its receive
// limit with its own failure; the others get their image whole.
TEST_F(NoWine, FrotaPelaRede) {
  constexpr int Quantas = 20;
  constexpr int Calada = 7;
  EmuladorExterno frota = EmuladorExterno::Tcp(
      pasta_ / "frota.json", {"--on", std::to_string(Calada) + ":block.100=silence"}, Quantas);
  const std::string zq417 = InstalaComAcentos(RitmoCurto);
  // Port 1 of loopback: nothing listens there.
  const std::string recusa = "127.0.0.1:1";
  std::vector<std::string> args{zq417, "update", "--yes", "--json", "--tcp", recusa};
  const auto alvos = frota.Alvos();
  args.insert(args.end(), alvos.begin(), alvos.end());
  const Resultado upd = RodaWine(args, 180s);
  EXPECT_EQ(upd.codigo, 4) << upd.erros;

  std::map<std::string, nlohmann::json> porAlvo;
  std::istringstream linhas(upd.saida);
  for (std::string linha; std::getline(linhas, linha);) {
    const auto j = nlohmann::json::parse(linha);
    porAlvo[j["target"]] = j;
  }
  ASSERT_EQ(porAlvo.size(), static_cast<std::size_t>(Quantas + 1)) << upd.saida << upd.erros;
  EXPECT_EQ(porAlvo.at(recusa)["result"], "not_found");
  for (int i = 0; i < Quantas; ++i) {
    SCOPED_TRACE("printer " + std::to_string(i));
    const auto& j = porAlvo.at(frota.Enderecos()[static_cast<std::size_t>(i)]);
    if (i == Calada) {
      EXPECT_EQ(j["result"], "failed_in_update_mode") << j;
      EXPECT_EQ(j["message"], "Impressora não responde!");
      EXPECT_TRUE(frota.Recebida(i).empty());
    } else {
      EXPECT_EQ(j["result"], "updated") << j;
      EXPECT_TRUE(ImagemCerta(frota.Recebida(i)));
    }
  }
}

// An installed zq417.exe sits in Program Files, where a standard user cannot put the images: it
// finds them in the technician's own folder, %LOCALAPPDATA%\ZQ417\firmware.
TEST_F(NoWine, ImagensNaPastaDoTecnico) {
  const fs::path pastaDoTecnico = PastaLocalDoWine().noLinux / "ZQ417";
  ASSERT_TRUE(fs::is_directory(pastaDoTecnico.parent_path())) << pastaDoTecnico;
  struct Remove {
    fs::path pasta;
    ~Remove() { fs::remove_all(pasta); }
  } remove{pastaDoTecnico};
  teste::GravaImagensSubstitutas(pastaDoTecnico / "firmware");
  fs::create_directories(pasta_ / "programa");
  fs::copy_file(ProgramaWindows(RitmoCurto), pasta_ / "programa" / "zq417.exe");

  EmuladorExterno impressora = EmuladorExterno::Tcp(pasta_ / "tcp.log.json");
  const std::string alvo = "127.0.0.1:" + std::to_string(impressora.Porta());
  const Resultado upd = RodaWine(
      {(pasta_ / "programa" / "zq417.exe").string(), "update", "--yes", "--json", "--tcp", alvo});
  ASSERT_EQ(upd.codigo, 0) << upd.saida << upd.erros;
  EXPECT_EQ(nlohmann::json::parse(upd.saida)["result"], "updated");
  EXPECT_TRUE(ImagemCerta(impressora.Recebida()));
}

// A new release under Windows: a kit signed with the key a zq417.exe was built with (the tests'
// key, in zq417-chave-teste.exe), dropped into the technician's own folder, checked with CNG and
// sent to the printer exactly. Beside it, a kit signed with another key and a loose image of the
// right length and sum are refused and named; zq417.exe firmware says where each image comes from.
TEST_F(NoWine, KitAssinadoNaPastaDoTecnico) {
  const PastaLocal local = PastaLocalDoWine();
  const fs::path pastaDoTecnico = local.noLinux / "ZQ417";
  ASSERT_TRUE(fs::is_directory(pastaDoTecnico.parent_path()))
      << local.noWindows << " " << local.noLinux;
  struct Remove {
    fs::path pasta;
    ~Remove() { fs::remove_all(pasta); }
  } remove{pastaDoTecnico};
  const fs::path firmware = pastaDoTecnico / "firmware";
  std::vector<std::uint8_t> nova(2600);
  for (std::size_t i = 0; i < nova.size(); ++i) nova[i] = static_cast<std::uint8_t>(i * 5 + 3);
  teste::GravaBytes(pasta_ / "release" / "20001.bin", nova);
  teste::FazKit(firmware / "zq417-03.30.00", ProgramaWindows("chave-de-teste/privada.pem"), 4,
                "03.30.00", "01/12/2026", {pasta_ / "release" / "20001.bin"});
  const teste::ChaveDeTeste outra = teste::NovaChave(pasta_ / "chaves", "outra");
  teste::FazKit(firmware / "zq417-outra-chave", outra.privada, 5, "03.40.00", "01/01/2027",
                {pasta_ / "release" / "20001.bin"});
  teste::GravaImagensSubstitutas(firmware);  // right length and sum, no signature

  const Resultado fw = RodaWine({ProgramaWindows("zq417-chave-teste.exe"), "firmware", "--json"});
  EXPECT_EQ(fw.codigo, 65) << fw.saida << fw.erros;
  std::istringstream linhas(fw.saida);
  std::vector<nlohmann::json> objetos;
  for (std::string linha; std::getline(linhas, linha);)
    objetos.push_back(nlohmann::json::parse(linha));
  ASSERT_EQ(objetos.size(), 3u + 1u + 3u) << fw.saida;
  EXPECT_EQ(objetos[0]["source"], "kit");
  EXPECT_EQ(objetos[0]["sequence"], 4);
  // As the program sees the folder: under %LOCALAPPDATA%.
  const std::string firmwareNoWindows = local.noWindows + "\\ZQ417\\firmware\\";
  EXPECT_EQ(objetos[0]["kit"], firmwareNoWindows + "zq417-03.30.00");
  EXPECT_EQ(objetos[0]["version"], "03.30.00");
  Processo sha256sum({"/usr/bin/sha256sum", (pasta_ / "release" / "20001.bin").string()});
  ASSERT_EQ(sha256sum.Espera(), 0);
  EXPECT_EQ(objetos[0]["sha256"], sha256sum.Saida().substr(0, 64));
  EXPECT_EQ(objetos[1]["usable"], false);
  EXPECT_EQ(objetos[3]["kit"], firmwareNoWindows + "zq417-outra-chave");
  EXPECT_NE(objetos[3]["error"].get<std::string>().find("a assinatura (kit.json.sig) não confere"),
            std::string::npos);
  for (int i = 4; i < 7; ++i) EXPECT_EQ(objetos[i]["refused"], true) << objetos[i];

  EmuladorExterno impressora = EmuladorExterno::Tcp(pasta_ / "tcp.log.json");
  const std::string alvo = "127.0.0.1:" + std::to_string(impressora.Porta());
  const Resultado upd = RodaWine(
      {ProgramaWindows("zq417-chave-teste.exe"), "update", "--yes", "--json", "--tcp", alvo});
  ASSERT_EQ(upd.codigo, 0) << upd.saida << upd.erros;
  EXPECT_EQ(nlohmann::json::parse(upd.saida)["result"], "updated");
  EXPECT_NE(upd.erros.find("-> 03.30.00 (01/12/2026)"), std::string::npos) << upd.erros;
  const auto recebida = impressora.Recebida();
  ASSERT_EQ(recebida.size(), 3u * 1024);
  EXPECT_TRUE(std::equal(nova.begin(), nova.end(), recebida.begin()));
}

// zq417.exe firmware: where each image comes from, in a folder named with accents, and its SHA-256
// as the system's own tool computes it.
TEST_F(NoWine, FirmwareDizAOrigemEOSha256) {
  const std::string zq417 = InstalaComAcentos();
  const fs::path firmware = fs::path(zq417).parent_path() / "firmware";
  const Resultado r = RodaWine({zq417, "firmware", "--json"});
  EXPECT_EQ(r.codigo, 0) << r.saida << r.erros;
  std::istringstream linhas(r.saida);
  std::vector<std::int32_t> codigos;
  for (std::string linha; std::getline(linhas, linha);) {
    const auto j = nlohmann::json::parse(linha);
    codigos.push_back(j["code"]);
    const fs::path arquivo = firmware / (std::to_string(codigos.back()) + ".bin");
    EXPECT_EQ(j["source"], "folder");
    EXPECT_EQ(j["verified"], false);  // a development build's
    EXPECT_EQ(j["folder"], CaminhoWine(firmware));
    Processo sha256sum({"/usr/bin/sha256sum", arquivo.string()});
    ASSERT_EQ(sha256sum.Espera(), 0);
    EXPECT_EQ(j["sha256"], sha256sum.Saida().substr(0, 64)) << arquivo;
  }
  EXPECT_EQ(codigos, (std::vector<std::int32_t>{20001, 20002, 20003})) << r.saida;
}

// The Windows emulator, on loopback TCP, answers the Windows updater.
TEST_F(NoWine, EmuladorDoWindowsNaRede) {
  Processo emulador({Wine, ProgramaWindows("zq417-sim.exe"), "--tcp", "0"});
  const auto linha = emulador.Linha(30s);
  ASSERT_TRUE(linha) << emulador.Erros();
  const std::string anuncio = SemCr(*linha);
  const auto doisPontos = anuncio.rfind(':');
  ASSERT_NE(doisPontos, std::string::npos) << anuncio;
  const std::string alvo = "127.0.0.1:" + anuncio.substr(doisPontos + 1);
  const Resultado id =
      RodaWine({ProgramaWindows("zq417.exe"), "identify", "--json", "--tcp", alvo});
  EXPECT_EQ(id.codigo, 0) << id.erros;
  EXPECT_EQ(nlohmann::json::parse(id.saida)["model"], "ZQ417 L");
}

// A console program's output on a terminal of its own (under script): the console's control
// sequences taken out, lines ended as on Linux.
Resultado NoTerminal(const std::string& comando) {
  Processo p({"/usr/bin/script", "-qec", std::string(Wine) + " " + comando, "/dev/null"});
  const int codigo = p.Espera(120s);
  // Wine's console moves the cursor over a blank instead of writing it.
  static const std::regex avanco("\x1b\\[1?C"),
      controle("\x1b(\\[[0-9;?]*[A-Za-z]|\\][^\x07]*\x07)");
  const std::string saida = std::regex_replace(SemCr(p.Saida()), avanco, " ");
  return {codigo, std::regex_replace(saida, controle, ""), SemCr(p.Erros())};
}

// The console as the technician's cmd.exe had it, after zq417.exe ends by itself (its version, a
// command, a usage error): every later program there sees the same code page. Ctrl-C would end
// Wine's cmd.exe too, so the Ctrl-C case runs in a test program that sends it to itself.
TEST_F(NoWine, ConsoleDeixadoComoEstava) {
  const std::string zq417 = CaminhoWine(ProgramaWindows("zq417.exe"));
  const Resultado sessao = NoTerminal("cmd /c 'chcp & " + zq417 + " --version & chcp & " + zq417 +
                                      " ports & chcp & " + zq417 + " identify & chcp'");
  std::vector<std::string> paginas;
  static const std::regex chcp(R"(: *([0-9]+) *$)");  // the last word of chcp's line
  std::istringstream linhas(sessao.saida);
  for (std::string linha; std::getline(linhas, linha);)
    if (std::smatch m; std::regex_search(linha, m, chcp)) paginas.push_back(m[1]);
  ASSERT_EQ(paginas.size(), 4u) << sessao.saida;
  EXPECT_NE(paginas[0], "65001") << "a console that was UTF-8 already shows nothing";
  EXPECT_EQ(paginas, std::vector<std::string>(4, paginas[0])) << sessao.saida;
  EXPECT_NE(sessao.saida.find("--serial ou --tcp"), std::string::npos) << sessao.saida;

  const Resultado ctrlC = NoTerminal(
      "'" + CaminhoWine(ProgramaWindows("testes_console_win32.exe")) + "' --gtest_color=no");
  EXPECT_EQ(ctrlC.codigo, 0) << ctrlC.saida;
  EXPECT_NE(ctrlC.saida.find("[  PASSED  ] 1 test."), std::string::npos) << ctrlC.saida;
}

// Ctrl-C reaches zq417.exe's console (from a program on the same console: Wine cannot take it
// there from Linux) once the first printer is past its entry packet (its first block has gone):
// that printer gets its whole image and its outcome, the second, still waiting its turn, nothing
// past identification; the console says why the program waits, and the run ends with the most
// serious code.
TEST_F(NoWine, CtrlCDepoisDaEntrada) {
  EmuladorExterno frota = EmuladorExterno::Tcp(pasta_ / "frota.json", {}, 2);
  teste::GravaImagensSubstitutas(pasta_ / "firmware");
  teste::DefineAmbiente("ZQ417_FIRMWARE_DIR", CaminhoWine(pasta_ / "firmware"));
  std::string comando =
      "'" + CaminhoWine(ProgramaWindows("interrompe-win32.exe")) + "' '] bloco 0 de' '" +
      CaminhoWine(pasta_ / "saida.txt") + "' '" + CaminhoWine(pasta_ / "erros.txt") + "' '" +
      CaminhoWine(ProgramaWindows("zq417.exe")) + "' update --yes --json --jobs 1";
  for (const std::string& e : frota.Enderecos()) comando += " --tcp " + e;
  const Resultado r = NoTerminal(comando);
  teste::RemoveAmbiente("ZQ417_FIRMWARE_DIR");
  const auto Le = [](const fs::path& arquivo) {
    std::ifstream f(arquivo, std::ios::binary);
    return SemCr(std::string(std::istreambuf_iterator<char>(f), {}));
  };
  const std::string saida = Le(pasta_ / "saida.txt"), erros = Le(pasta_ / "erros.txt");

  EXPECT_EQ(r.codigo, 5) << r.saida << erros;
  EXPECT_NE(erros.find("Aguardando 1 impressora em modo de atualização terminar a transferência; "
                       "interrompê-la agora a deixaria sem firmware: " +
                       frota.Enderecos()[0]),
            std::string::npos)
      << erros;
  std::map<std::string, nlohmann::json> porAlvo;
  std::istringstream linhas(saida);
  for (std::string linha; std::getline(linhas, linha);) {
    const auto j = nlohmann::json::parse(linha);
    porAlvo[j["target"]] = j;
  }
  ASSERT_EQ(porAlvo.size(), 2u) << saida << erros;
  EXPECT_EQ(porAlvo.at(frota.Enderecos()[0])["result"], "updated");
  EXPECT_EQ(porAlvo.at(frota.Enderecos()[1])["result"], "cancelled");
  EXPECT_TRUE(ImagemCerta(frota.Recebida(0)));
  EXPECT_TRUE(frota.Recebida(1).empty());
  EXPECT_EQ(frota.Quadros(1),
            (std::vector<std::string>{"model_query", "model_query", "version_query"}));
}

// The system kept from sleeping for the length of the transfer: zq417.exe sets the execution state
// before the first block and clears it after the last, as Wine's relay trace of that one call
// shows beside the progress lines.
TEST_F(NoWine, EstadoDeExecucaoDuranteATransferencia) {
  EmuladorExterno impressora = EmuladorExterno::Tcp(pasta_ / "tcp.log.json");
  const std::string zq417 = InstalaComAcentos(RitmoCurto);
  const std::string chave = "HKCU\\Software\\Wine\\Debug";
  ASSERT_EQ(RodaWine({"reg", "add", chave, "/v", "RelayInclude", "/t", "REG_SZ", "/d",
                      "SetThreadExecutionState", "/f"})
                .codigo,
            0);
  teste::DefineAmbiente("WINEDEBUG", "+relay");
  const Resultado upd = RodaWine({zq417, "update", "--yes", "--tcp", impressora.Enderecos()[0]});
  teste::DefineAmbiente("WINEDEBUG", "-all");
  RodaWine({"reg", "delete", chave, "/v", "RelayInclude", "/f"});
  ASSERT_EQ(upd.codigo, 0) << upd.erros.substr(0, 4000);
  EXPECT_TRUE(ImagemCerta(impressora.Recebida()));

  // Each call, and each progress line, in the order they came.
  std::vector<std::string> ordem;
  std::istringstream linhas(upd.erros);
  static const std::regex chamada(R"(Call [A-Za-z0-9]+\.SetThreadExecutionState\(([0-9a-f]+)\))");
  for (std::string linha; std::getline(linhas, linha);) {
    if (std::smatch m; std::regex_search(linha, m, chamada))
      ordem.push_back(m[1]);
    else if (linha.find("] bloco ") != std::string::npos &&
             (ordem.empty() || ordem.back() != "bloco"))
      ordem.push_back("bloco");
  }
  // ES_CONTINUOUS | ES_SYSTEM_REQUIRED, the blocks, ES_CONTINUOUS alone.
  EXPECT_EQ(ordem, (std::vector<std::string>{"80000001", "bloco", "80000000"})) << upd.erros;
}

}  // namespace
}  // namespace zq417
