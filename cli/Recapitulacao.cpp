#include "Recapitulacao.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "Tela.h"
#include "common/Caminhos.h"
#include "update/Historico.h"
#include "update/Textos.h"

namespace zq417::cli {

namespace {

// A count with the word of its result: "1 atualizada", "2 atualizadas".
std::string ContaResultado(int n, ResultadoComando resultado) {
  const DescricaoComando& d = Descreve(resultado);
  return std::to_string(n) + " " + std::string(n == 1 ? d.resumo : d.varias);
}

std::string Impressoras(int n) {
  return std::to_string(n) + (n == 1 ? " impressora" : " impressoras");
}

// Whether the printer needs the technician: anything but updated or up to date (a plan to update
// needs nothing either).
bool PrecisaDeAtencao(const RelatorioVisita& r) {
  if (r.plano == Plano::Atualizar || r.plano == Plano::Atual) return false;
  return r.resultado != ResultadoComando::Atualizada &&
         r.resultado != ResultadoComando::JaAtualizada;
}

// A targets file for the printers to try again, beside the history; its path, or empty when it
// cannot be written.
std::string GravaAlvos(const std::vector<const RelatorioVisita*>& alvos, const std::string& pasta) {
  if (pasta.empty()) return {};
  const std::string hora = TextoUtc(std::chrono::system_clock::now());
  // "repetir-20261218-014012.txt": short, so that the command that names it fits a line.
  std::string nome = "repetir-";
  for (const char c : hora.substr(0, 19))
    if (c >= '0' && c <= '9') nome += c;
  nome.insert(16, "-");
  nome += ".txt";
  const std::filesystem::path caminho = CaminhoDeTexto(pasta) / CaminhoDeTexto(nome);
  std::error_code erro;
  std::filesystem::create_directories(caminho.parent_path(), erro);
  std::ofstream arquivo(caminho, std::ios::binary | std::ios::trunc);
  if (!arquivo) return {};
  arquivo << "# zq417: as impressoras que precisavam de atenção em " << hora << "\n";
  for (const RelatorioVisita* r : alvos) arquivo << r->alvo << "\n";
  arquivo.close();
  return arquivo ? TextoDoCaminho(caminho) : std::string();
}

// The command that tries again only `alvos`: their addresses when they are few (or the file
// cannot be written), a targets file otherwise; a serial port by its name.
std::string ComandoPara(const std::vector<const RelatorioVisita*>& alvos,
                        const ComandoDeNovo& deNovo) {
  std::string comando = "zq417 update";
  for (const std::string& opcao : deNovo.opcoes) comando += " " + opcao;
  // A serial run has one printer; several on serial ports came one after another to a bench.
  if (alvos.front()->serial)
    return alvos.size() == 1 ? comando + " --serial " + alvos.front()->alvo
                             : "zq417 update --serial auto --loop --yes";
  constexpr std::size_t PoucosAlvos = 3;
  if (alvos.size() > PoucosAlvos) {
    if (const std::string arquivo = GravaAlvos(alvos, deNovo.pasta); !arquivo.empty())
      return comando + " --targets " + arquivo;
  }
  for (const RelatorioVisita* r : alvos) comando += " --tcp " + r->alvo;
  return comando;
}

}  // namespace

std::string Contagem(const std::vector<RelatorioVisita>& relatorios) {
  std::map<ResultadoComando, int> contagem;
  for (const RelatorioVisita& r : relatorios) ++contagem[r.resultado];
  std::vector<std::pair<ResultadoComando, int>> ordem(contagem.begin(), contagem.end());
  // Most serious first, as the exit code is chosen.
  const auto posicao = [](ResultadoComando c) {
    const int saida = Descreve(c).saida;
    const auto it = std::find(Gravidade.begin(), Gravidade.end(), saida);
    return it - Gravidade.begin();
  };
  std::stable_sort(ordem.begin(), ordem.end(), [&](const auto& a, const auto& b) {
    return posicao(a.first) < posicao(b.first);
  });
  std::string texto;
  for (const auto& [resultado, n] : ordem)
    texto += (texto.empty() ? "" : ", ") + ContaResultado(n, resultado);
  return texto;
}

std::string Apresentacao(const std::vector<const RelatorioVisita*>& relatorios,
                         const std::vector<bool>& aAtualizar, std::size_t largura) {
  const int total = static_cast<int>(relatorios.size());
  const int quantas = static_cast<int>(std::count(aAtualizar.begin(), aAtualizar.end(), true));
  std::map<ResultadoComando, int> outras;
  for (std::size_t i = 0; i < relatorios.size(); ++i)
    if (!aAtualizar[i]) ++outras[relatorios[i]->resultado];
  std::string cabecalho = Impressoras(total) + ": " + std::to_string(quantas) + " a atualizar";
  for (const auto& [resultado, n] : outras) cabecalho += ", " + ContaResultado(n, resultado);
  std::string texto = Quebrado(cabecalho + ".", largura);
  if (total <= 10) {
    for (std::size_t i = 0; i < relatorios.size(); ++i) {
      const RelatorioVisita& r = *relatorios[i];
      texto +=
          Corta(aAtualizar[i] ? "  " + LinhaDoPlanoDeAtualizacao(r)
                              : "  " + zq417::Apresentacao(r) + ": " + EmUmaLinha(r.Mensagem()),
                largura) +
          "\n";
    }
    return texto;
  }
  // Many printers: the updates by model and versions, and each printer that will not be updated
  // for want of something (up to ten of them; the recap names every one).
  std::map<std::string, int> grupos;
  for (std::size_t i = 0; i < relatorios.size(); ++i)
    if (aAtualizar[i]) {
      const RelatorioVisita& r = *relatorios[i];
      ++grupos[r.modelo + " " + r.versaoAntes + " (" + r.dataAntes + ") -> " +
               VersaoOferecida(r.versaoNova, r.dataNova)];
    }
  for (const auto& [grupo, n] : grupos)
    texto += Corta("  " + grupo + ": " + Impressoras(n), largura) + "\n";
  int listadas = 0, faltam = 0;
  for (std::size_t i = 0; i < relatorios.size(); ++i) {
    const RelatorioVisita& r = *relatorios[i];
    if (aAtualizar[i] || !PrecisaDeAtencao(r)) continue;
    if (listadas++ == 10) {
      ++faltam;
      continue;
    }
    texto += Corta("  " + r.alvo + ": " + EmUmaLinha(r.Mensagem()), largura) + "\n";
  }
  if (faltam > 0)
    texto +=
        Corta("  … e mais " + Impressoras(faltam) + " (veja o resumo no fim).", largura) + "\n";
  return texto;
}

std::string Recapitulacao(const std::vector<RelatorioVisita>& relatorios, bool plano,
                          const ComandoDeNovo& deNovo, std::size_t largura) {
  std::string texto = "\n";
  if (plano) {
    int aAtualizar = 0, atuais = 0;
    for (const RelatorioVisita& r : relatorios) {
      aAtualizar += r.plano == Plano::Atualizar;
      atuais += r.plano == Plano::Atual;
    }
    std::vector<RelatorioVisita> outras;
    for (const RelatorioVisita& r : relatorios)
      if (r.plano != Plano::Atualizar && r.plano != Plano::Atual) outras.push_back(r);
    std::string linha = "Plano para " + Impressoras(static_cast<int>(relatorios.size())) + ": " +
                        std::to_string(aAtualizar) + " a atualizar, " + std::to_string(atuais) +
                        (atuais == 1 ? " já atualizada" : " já atualizadas");
    if (!outras.empty()) linha += ", " + Contagem(outras);
    texto += Quebrado(linha + ". Nada foi enviado às impressoras.", largura);
  } else {
    texto += Quebrado("Resumo: " + Impressoras(static_cast<int>(relatorios.size())) + ": " +
                          Contagem(relatorios) + ".",
                      largura);
  }
  std::vector<const RelatorioVisita*> atencao;
  for (const RelatorioVisita& r : relatorios)
    if (PrecisaDeAtencao(r)) atencao.push_back(&r);
  if (atencao.empty()) return texto;
  texto += "Precisam de atenção (" + std::to_string(atencao.size()) + "):\n";
  for (const RelatorioVisita* r : atencao) {
    std::string linha = r->alvo + ": " + std::string(Descreve(r->resultado).resumo);
    if (const std::string mensagem = EmUmaLinha(r->Mensagem()); !mensagem.empty())
      linha += ": " + mensagem;
    texto += Quebrado(linha, largura, "- ", "  ");
    if (const std::string_view passo = r->ProximoPasso(); !passo.empty())
      texto += Quebrado(std::string(passo), largura, "  O que fazer: ", "  ");
  }
  texto += Quebrado(atencao.size() == 1
                        ? "Para tentar de novo só essa:"
                        : "Para tentar de novo só essas " + std::to_string(atencao.size()) + ":",
                    largura);
  // The command whole, for a copy and paste: a line too long goes on the next after a "\".
  std::string linha = " ";
  const std::string comando = ComandoPara(atencao, deNovo);
  std::size_t i = 0;
  while (i < comando.size()) {
    const std::size_t fim = std::min(comando.find(' ', i + 1), comando.size());
    const std::string palavra = comando.substr(i, fim - i);
    if (Caracteres(linha) + Caracteres(palavra) + 2 > largura && linha.size() > 4) {
      texto += linha + " \\\n";
      linha = "   ";
    }
    linha += palavra;
    i = fim;
  }
  texto += linha + "\n";
  return texto;
}

}  // namespace zq417::cli
