/*
 * Finds firmware kits on disk, decides whether each can be used, and spots accepted kits that
 * contradict each other. PastasDeKits lists candidate folders; ConfereKit reads one folder's
 * kit.json and signature, tries the keys, and hands the very bytes that verified to InterpretaKit,
 * which checks the fields and has ConfereImagemDoKit read and check one image after another. The
 * first failure ends the check with a reason in the user's words and no kit. KitsEmConflito
 * compares kits already accepted. No state is kept between calls.
 */
#include "Kits.h"

#include "Imagens.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <nlohmann/json.hpp>

#include "common/Arquivos.h"
#include "common/Caminhos.h"
#include "common/TextoJson.h"
#include "protocol/Datas.h"

namespace zq417 {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A file of at most `maximo` bytes, read whole; nothing when it is not a regular file of that
// size, and then `motivo` says why, naming it as `nome`.
std::optional<std::vector<std::uint8_t>> LeArquivoDoKit(const fs::path& arquivo,
                                                        std::uintmax_t maximo,
                                                        const std::string& nome,
                                                        std::string& motivo) {
  auto bytes = LeArquivo(arquivo, maximo, motivo);
  if (!bytes) motivo = nome + " " + motivo;
  return bytes;
}

// Checks form only: the positions in separadores must hold sep and the others an ASCII digit. The
// length is not looked at, and an empty text passes, so callers test the size first.
bool SoDigitos(std::string_view texto, std::initializer_list<std::size_t> separadores, char sep) {
  for (std::size_t i = 0; i < texto.size(); ++i) {
    const bool separador =
        std::find(separadores.begin(), separadores.end(), i) != separadores.end();
    if (separador ? texto[i] != sep : (texto[i] < '0' || texto[i] > '9')) return false;
  }
  return true;
}

// nn.nn.nn, as the catalogue writes versions.
bool VersaoValida(std::string_view v) {
  return v.size() == 8 && SoDigitos(v, {2, 5}, '.');
}

// dd/mm/yyyy, a day of a month that exists.
bool DataValida(std::string_view d) {
  if (d.size() != 10 || !SoDigitos(d, {2, 5}, '/')) return false;
  // Reads a number at a fixed place, which needs the length and digits already checked:
  // "04/10/2017" gives 4 from place 0, 10 from place 3 and 2017 from place 6.
  const auto numero = [&](std::size_t de, std::size_t digitos) {
    int n = 0;
    for (std::size_t i = de; i < de + digitos; ++i) n = n * 10 + (d[i] - '0');
    return n;
  };
  const std::chrono::year_month_day dia{std::chrono::year(numero(6, 4)),
                                        std::chrono::month(static_cast<unsigned>(numero(3, 2))),
                                        std::chrono::day(static_cast<unsigned>(numero(0, 2)))};
  // The form alone would let 31/02/2017 or month 13 through; ok() refuses them, and takes leap
  // years into account.
  return dia.ok();
}

// A plain file name in the kit's folder: no path, no parent, nothing a system reads specially.
bool NomeSimples(std::string_view nome) {
  // Refusing a leading dot rules out "." and "..", and the set below has no slash, backslash or
  // colon, so the joined path names an entry directly in the kit's folder.
  if (nome.empty() || nome.size() > 255 || nome.front() == '.') return false;
  return std::all_of(nome.begin(), nome.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

bool Hex64(std::string_view texto) {
  return texto.size() == 64 && std::all_of(texto.begin(), texto.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// One entry of "images", its file read and checked. Empty when good; otherwise why not.
std::string ConfereImagemDoKit(const fs::path& pasta, const Json& entrada, std::size_t indice,
                               std::vector<ImagemDoKit>& imagens) {
  const std::string onde = "imagem " + std::to_string(indice + 1) + " de kit.json: ";
  if (!entrada.is_object()) return onde + "não é um objeto";
  const auto texto = [&](const char* chave) -> const std::string* {
    const auto it = entrada.find(chave);
    return it != entrada.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  const auto inteiro = [&](const char* chave) -> std::optional<std::int64_t> {
    const auto it = entrada.find(chave);
    if (it == entrada.end() || !it->is_number_integer()) return std::nullopt;
    // The parser stores non-negative integers as unsigned 64-bit; one above INT64_MAX, such as
    // 9223372036854775808, would turn negative in the conversion below.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX) return std::nullopt;
    return it->get<std::int64_t>();
  };
  const auto codigo = inteiro("code");
  if (!codigo) return onde + "\"code\" ausente ou não inteiro";
  // The range is tested before the narrowing cast: 4294967297 would otherwise wrap to 1 and could
  // match another model.
  const ModeloImpressora* modelo = *codigo >= INT32_MIN && *codigo <= INT32_MAX
                                       ? ModeloPorCodigo(static_cast<std::int32_t>(*codigo))
                                       : nullptr;
  if (modelo == nullptr) return onde + "código " + std::to_string(*codigo) + " fora do catálogo";
  for (const ImagemDoKit& outra : imagens)
    if (outra.codigo == modelo->Codigo)
      return onde + "código " + std::to_string(*codigo) + " listado duas vezes";
  const std::string* nome = texto("name");
  if (!nome || *nome != modelo->Nome)
    return onde + "o nome " + (nome ? "\"" + Citacao(*nome) + "\"" : std::string("ausente")) +
           " não é o do código " + std::to_string(*codigo) + " (\"" + std::string(modelo->Nome) +
           "\")";
  const std::string* versao = texto("version");
  if (!versao || !VersaoValida(*versao)) return onde + "\"version\" não tem a forma nn.nn.nn";
  const std::string* data = texto("date");
  if (!data || !DataValida(*data)) return onde + "\"date\" não é uma data dd/mm/aaaa";
  const std::string* arquivo = texto("file");
  if (!arquivo || !NomeSimples(*arquivo))
    return onde + "\"file\" não é um nome de arquivo simples, nesta pasta";
  const auto tamanho = inteiro("length");
  if (!tamanho || *tamanho < 1 || *tamanho > TamBufFirmware)
    return onde + "\"length\" não é um tamanho entre 1 e " + std::to_string(TamBufFirmware);
  const auto soma = inteiro("sum");
  if (!soma || *soma < 0 || *soma > 0xFFFF) return onde + "\"sum\" não é uma soma de 16 bits";
  const std::string* sha256 = texto("sha256");
  if (!sha256 || !Hex64(*sha256))
    return onde + "\"sha256\" não tem 64 dígitos hexadecimais minúsculos";

  // The file: exactly the length listed, then its sum, then its SHA-256, on the bytes read once.
  const fs::path caminho = pasta / *arquivo;
  const auto tamanhoErrado = [&](std::uintmax_t achado) {
    return TamanhoErrado(*arquivo, achado, static_cast<std::uintmax_t>(*tamanho));
  };
  // The size is compared on the open file before its bytes are read. A file over the
  // TamBufFirmware limit gets the same wrong-length message as any other mismatch.
  ArquivoAberto aberto = ArquivoAberto::Abre(caminho, ModoArquivo::Leitura, TamBufFirmware);
  if (aberto.Problema() == ProblemaArquivo::Grande ||
      (aberto.Aberto() && aberto.Tamanho() != static_cast<std::uintmax_t>(*tamanho)))
    return tamanhoErrado(aberto.Tamanho());
  if (!aberto.Aberto()) return *arquivo + " " + aberto.Motivo();
  auto bytes = aberto.LeTudo(static_cast<std::uintmax_t>(*tamanho));
  if (!bytes) return *arquivo + " " + aberto.Motivo();
  // The file can change between the size check and the read, so the count of bytes actually read
  // is checked as well.
  if (bytes->size() != static_cast<std::size_t>(*tamanho)) return tamanhoErrado(bytes->size());
  if (const std::uint16_t s = SomaBytes(*bytes); s != *soma)
    return SomaErrada(*arquivo, s, static_cast<std::uint16_t>(*soma));
  // Different bytes can share a 16-bit sum: 01 02 and 02 01 both add up to 3. The SHA-256 tells
  // them apart.
  if (const std::string s = Sha256Hex(*bytes); s != *sha256)
    return *arquivo + " com SHA-256 " + s + "; esperado " + *sha256;

  ImagemDoKit imagem;
  imagem.codigo = modelo->Codigo;
  imagem.versao = *versao;
  imagem.data = *data;
  imagem.arquivo = pasta / *arquivo;
  imagem.sha256 = *sha256;
  // The checked buffer is moved, not copied, into shared read-only storage, so bytes must not be
  // used after this. The push comes last: an entry that fails leaves imagens as it was.
  imagem.imagem = std::make_shared<const ImagemFirmware>(ImagemFirmware{std::move(*bytes)});
  imagens.push_back(std::move(imagem));
  return "";
}

}  // namespace

std::vector<ChavePublica> LeChaves(std::span<const std::string_view> pems) {
  std::vector<ChavePublica> chaves;
  for (const std::string_view pem : pems)
    if (auto chave = ChavePublica::DoPem(pem)) chaves.push_back(std::move(*chave));
  return chaves;
}

ConferenciaKit ConfereKit(const fs::path& pasta, std::span<const ChavePublica> chaves) {
  ConferenciaKit conferencia;
  const auto recusa = [&](std::string motivo) {
    conferencia.motivo = std::move(motivo);
    return conferencia;
  };
  // Tested before the disk is touched. Without it an empty list would end in the message about a
  // signature that matches no key, which would hide the real cause.
  if (chaves.empty())
    return recusa("este programa foi construído sem chaves de kit e não aceita nenhum kit");
  std::string motivo;
  const auto texto =
      LeArquivoDoKit(pasta / ArquivoKit, TamanhoMaximoKit, std::string(ArquivoKit), motivo);
  if (!texto) return recusa(motivo);
  const auto assinatura = LeArquivoDoKit(pasta / AssinaturaKit, TamanhoMaximoAssinatura,
                                         std::string(AssinaturaKit), motivo);
  if (!assinatura) return recusa(motivo);

  // Nothing of kit.json is read before its signature holds.
  const auto verificou = std::find_if(chaves.begin(), chaves.end(), [&](const ChavePublica& c) {
    return c.Verifica(*texto, *assinatura);
  });
  if (verificou == chaves.end())
    return recusa(
        "a assinatura (kit.json.sig) não confere com nenhuma chave do fabricante "
        "embutida no programa");
  // The buffer that verified is the one interpreted; reading kit.json again here could pick up
  // bytes the signature does not cover.
  return InterpretaKit(pasta, *texto, verificou->Impressao());
}

ConferenciaKit InterpretaKit(const fs::path& pasta, std::span<const std::uint8_t> texto,
                             const std::string& chave) {
  ConferenciaKit conferencia;
  const auto recusa = [&](std::string motivo) {
    conferencia.motivo = std::move(motivo);
    return conferencia;
  };
  // The parser keeps no stack of its own, but a document nested a thousand deep would be freed and
  // copied by recursion: a kit.json is three levels deep.
  if (ProfundidadeJson(std::string_view(reinterpret_cast<const char*>(texto.data()),
                                        texto.size())) > ProfundidadeMaximaKit)
    return recusa("kit.json não é um objeto JSON válido");
  // With the last argument false a syntax error gives a discarded value instead of an exception,
  // and the next line turns it into a refusal.
  const Json kit = Json::parse(texto.begin(), texto.end(), nullptr, false);
  if (kit.is_discarded() || !kit.is_object()) return recusa("kit.json não é um objeto JSON válido");
  const auto formato = kit.find("kit");
  if (formato == kit.end() || !formato->is_number_integer() || *formato != FormatoKit)
    return recusa("kit.json não é de um formato conhecido (\"kit\": " + std::to_string(FormatoKit) +
                  ")");
  const auto sequencia = kit.find("sequence");
  // A number written with a fraction, such as 3.0, is not an integer here and is refused. What
  // passes lies between 1 and INT64_MAX, so the conversion to std::int64_t below keeps its value.
  if (sequencia == kit.end() || !sequencia->is_number_integer() || *sequencia < 1 ||
      (sequencia->is_number_unsigned() && sequencia->get<std::uint64_t>() > INT64_MAX))
    return recusa("\"sequence\" de kit.json não é um inteiro positivo");
  const auto imagens = kit.find("images");
  if (imagens == kit.end() || !imagens->is_array() || imagens->empty())
    return recusa("\"images\" de kit.json não é uma lista de imagens");

  // Filled apart from conferencia: if the third image fails, the two already read are dropped with
  // aceito and the caller gets only the reason.
  Kit aceito;
  aceito.pasta = pasta;
  aceito.sequencia = sequencia->get<std::int64_t>();
  aceito.chave = chave;
  // aceito.imagens goes in as well as out: each entry is compared with those accepted before it,
  // to catch a code listed twice.
  for (std::size_t i = 0; i < imagens->size(); ++i)
    if (std::string erro = ConfereImagemDoKit(pasta, (*imagens)[i], i, aceito.imagens);
        !erro.empty())
      return recusa(std::move(erro));
  conferencia.kit = std::move(aceito);
  return conferencia;
}

// Looks into each folder and one level below it, no deeper. A problem with one folder does not
// keep the others from being searched. kit.json only has to exist here; its contents are not read.
std::vector<fs::path> PastasDeKits(const std::vector<fs::path>& pastas,
                                   std::vector<PastaIlegivel>* ilegiveis) {
  std::vector<fs::path> kits;
  const auto ilegivel = [&](const fs::path& pasta, const std::error_code& erro) {
    if (ilegiveis)
      ilegiveis->push_back({pasta, "a pasta não pôde ser lida (" + erro.message() + ")"});
  };
  // Whether `pasta` holds kit.json; a folder that cannot be looked into is said to be so.
  const auto temKit = [&](const fs::path& pasta) {
    std::error_code ec;
    const fs::file_status estado = fs::status(pasta / ArquivoKit, ec);
    // A missing kit.json is no error: it falls through to exists(), which is then false. Other
    // errors, such as denied access, are reported.
    if (ec && ec != std::errc::no_such_file_or_directory) {
      ilegivel(pasta, ec);
      return false;
    }
    return fs::exists(estado);
  };
  for (const fs::path& pasta : pastas) {
    std::error_code ec;
    fs::directory_iterator it(pasta, ec);
    // A firmware folder that does not exist holds nothing: most of them are only there once
    // something is installed.
    if (ec == std::errc::no_such_file_or_directory) continue;
    if (ec) {
      ilegivel(pasta, ec);
      continue;
    }
    if (temKit(pasta)) kits.push_back(pasta);
    std::vector<fs::path> subpastas;
    // The step is taken by hand at the end of the body because ++ could throw on a read error,
    // while increment(erro) reports it.
    for (const fs::directory_iterator fim; it != fim;) {
      const fs::path sub = it->path();
      std::error_code erro;
      const bool pastaDentro = it->is_directory(erro);
      if (erro && erro != std::errc::no_such_file_or_directory)
        ilegivel(sub, erro);
      else if (pastaDentro && temKit(sub))
        subpastas.push_back(sub);
      it.increment(erro);
      // The folder is reported as unreadable, yet the subfolders found up to here are still sorted
      // and returned.
      if (erro) {
        ilegivel(pasta, erro);
        break;
      }
    }
    std::sort(subpastas.begin(), subpastas.end());
    kits.insert(kits.end(), subpastas.begin(), subpastas.end());
  }
  return kits;
}

// Compares each kit with the others and names both sides of a disagreement. With three kits of
// sequence 7, where 0 and 1 are alike and 2 differs, the result is 0 with 2, 1 with 2 and 2 with
// 0. Kits of different sequences are not compared.
std::vector<ConflitoDeKits> KitsEmConflito(const std::vector<Kit>& kits) {
  // The first model whose image (bytes, version, date) the two kits give differently, or that one
  // lists and the other not; 0 when they agree on every model.
  const auto diferenca = [](const Kit& a, const Kit& b) -> std::int32_t {
    // Walking the catalogue rather than either kit's list finds models only one of them has, and
    // gives the same code whichever kit comes first.
    for (const ModeloImpressora& modelo : CatalogoFirmware) {
      const auto de = [&](const Kit& k) -> const ImagemDoKit* {
        for (const ImagemDoKit& i : k.imagens)
          if (i.codigo == modelo.Codigo) return &i;
        return nullptr;
      };
      const ImagemDoKit* x = de(a);
      const ImagemDoKit* y = de(b);
      if (!x && !y) continue;
      if (!x || !y || x->sha256 != y->sha256 || x->versao != y->versao || x->data != y->data)
        return modelo.Codigo;
    }
    return 0;
  };
  std::vector<ConflitoDeKits> conflitos;
  for (std::size_t i = 0; i < kits.size(); ++i)
    for (std::size_t j = 0; j < kits.size(); ++j) {
      if (i == j || kits[i].sequencia != kits[j].sequencia) continue;
      if (const std::int32_t codigo = diferenca(kits[i], kits[j]); codigo != 0) {
        conflitos.push_back({i, j, codigo});
        break;  // one other kit is enough to name
      }
    }
  return conflitos;
}

}  // namespace zq417
