#include "Desfechos.h"

#include <cstddef>
#include <iterator>

#include "Textos.h"

namespace zq417 {

namespace {

using R = ResultadoTransferencia;
using C = ResultadoComando;
constexpr auto Erro = IconeMensagem::Erro;
constexpr auto Info = IconeMensagem::Informacao;

struct LinhaDesfecho {
  R resultado;
  DescricaoResultado descricao;
};

// Every outcome of a transfer: text, caption, icon, whether the program ends, whether the printer
// waits in update mode, and the command line's result.
constexpr LinhaDesfecho TabelaDesfechos[] = {
    {R::Cancelada, {"", "", Erro, false, false, C::Cancelada}},
    {R::ImagemInvalida, {"", TituloErro, Erro, false, false, C::ErroImagem}},  // names the file
    {R::SemRespostaVersao, {"Tente novamente!", TituloErro, Erro, false, false, C::Falhou}},
    // The entry packet went whole and nothing came back: the printer may already be erasing its
    // flash for the image it now waits for. Nothing claims it untouched.
    {R::SemRespostaEntrada,
     {"A impressora não respondeu ao pedido de atualização e pode estar em modo de atualização, "
      "esperando o firmware.\r\n\nAtualize a impressora de novo.",
      TituloErro, Erro, true, true, C::EstadoDesconhecido}},
    {R::ProntoNaoVeio,
     {"A impressora não ficou pronta para receber o arquivo!", TituloErro, Erro, true, true,
      C::FalhouEmModoAtualizacao}},
    {R::CabecalhoRecusado,
     {"Erro ao transferir arquivo [0].", TituloErro, Erro, true, true, C::FalhouEmModoAtualizacao}},
    {R::CabecalhoSemResposta,
     {"Erro ao transferir arquivo [4].", TituloErro, Erro, true, true, C::FalhouEmModoAtualizacao}},
    {R::CabecalhoLimite,
     {"Erro ao transferir arquivo: cabeçalho recusado repetidas vezes.", TituloErro, Erro, true,
      true, C::FalhouEmModoAtualizacao}},
    {R::ImpressoraNaoResponde,
     {"Impressora não responde!", TituloErro, Erro, true, true, C::FalhouEmModoAtualizacao}},
    {R::BlocoRecusado1,
     {"Erro ao transferir arquivo [1].", TituloErro, Erro, true, true, C::FalhouEmModoAtualizacao}},
    {R::BlocoRecusado2,
     {"Erro ao transferir arquivo [2].", TituloErro, Erro, true, true, C::FalhouEmModoAtualizacao}},
    {R::BlocoRecusado3,
     {"Erro ao transferir arquivo [3].", TituloErro, Erro, true, true, C::FalhouEmModoAtualizacao}},
    {R::BlocoLimiteReenvios,
     {"Erro ao transferir arquivo: bloco reenviado repetidas vezes.", TituloErro, Erro, true, true,
      C::FalhouEmModoAtualizacao}},
    {R::BlocoLimiteReinicios,
     {"Erro ao transferir arquivo: transferência reiniciada repetidas vezes.", TituloErro, Erro,
      true, true, C::FalhouEmModoAtualizacao}},
    {R::Sucesso,
     {"Arquivo transferido com sucesso!\r\n\nA impressora se reiniciará automaticamente!",
      TituloAviso, Info, true, false, C::Atualizada}},
    {R::FimRecusado,
     {"Erro ao transferir arquivo [5].", TituloErro, Erro, true, true, C::FalhouEmModoAtualizacao}},
    // The printer gave no verdict on the end packet: whether it took the image is unknown.
    {R::FimSemMensagem, {"", "", Erro, true, true, C::FalhouEmModoAtualizacao}},
    {R::ConexaoPerdida,
     {"Conexão com a impressora perdida!\r\nTente novamente!", TituloErro, Erro, false, false,
      C::Falhou}},
    {R::ConexaoPerdidaEmModo,
     {"Conexão com a impressora perdida!\r\n\nA impressora ficou em modo de atualização e "
      "precisa ser atualizada de novo.",
      TituloErro, Erro, true, true, C::FalhouEmModoAtualizacao}},
    {R::ConexaoPerdidaNaEntrada,
     {"Conexão com a impressora perdida!\r\n\nA impressora pode ter entrado em modo de "
      "atualização, esperando o firmware. Atualize a impressora de novo.",
      TituloErro, Erro, true, true, C::EstadoDesconhecido}},
};

struct LinhaComando {
  C resultado;
  DescricaoComando descricao;
};

// The command line's results: the word of the JSON report, the word of the summary, the exit code.
constexpr LinhaComando TabelaComando[] = {
    {C::Atualizada, {"updated", "atualizada", SaidaSucesso}},
    {C::JaAtualizada, {"up_to_date", "já atualizada", SaidaJaAtualizada}},
    {C::NaoEncontrada, {"not_found", "não encontrada", SaidaNaoIdentificada}},
    {C::NaoIdentificada, {"not_identified", "não identificada", SaidaNaoIdentificada}},
    {C::Cancelada, {"cancelled", "cancelada", SaidaNaoAtualizada}},
    {C::ErroImagem, {"image_error", "erro na imagem", SaidaImagem}},
    {C::Falhou, {"failed", "falhou (impressora intacta)", SaidaNaoAtualizada}},
    {C::FalhouEmModoAtualizacao,
     {"failed_in_update_mode", "FALHOU em modo de atualização", SaidaEmModoAtualizacao}},
    {C::VerificacaoFalhou, {"verify_failed", "atualização não confirmada", SaidaVerificacao}},
    {C::EstadoDesconhecido, {"unknown_state", "estado desconhecido", SaidaEmModoAtualizacao}},
};

// Each table has one row per value of its key, in the key's order, so a value is its row's index.
template <typename Linha, std::size_t N>
constexpr bool UmaLinhaPorValor(const Linha (&tabela)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (static_cast<std::size_t>(tabela[i].resultado) != i) return false;
  return true;
}
static_assert(UmaLinhaPorValor(TabelaDesfechos) &&
              std::size(TabelaDesfechos) ==
                  static_cast<std::size_t>(R::ConexaoPerdidaNaEntrada) + 1);
static_assert(UmaLinhaPorValor(TabelaComando) &&
              std::size(TabelaComando) == static_cast<std::size_t>(C::EstadoDesconhecido) + 1);

}  // namespace

const DescricaoResultado& Descreve(ResultadoTransferencia resultado) {
  return TabelaDesfechos[static_cast<std::size_t>(resultado)].descricao;
}

const DescricaoComando& Descreve(ResultadoComando resultado) {
  return TabelaComando[static_cast<std::size_t>(resultado)].descricao;
}

}  // namespace zq417
