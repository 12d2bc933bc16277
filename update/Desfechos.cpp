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

// What a report says of an update the user declined.
constexpr std::string_view TextoCancelada = "Atualização cancelada.";

// Every outcome of an update: text, caption, icon, whether the program ends, the command line's
// result, and the words a report gives where the window shows no message.
constexpr LinhaDesfecho TabelaDesfechos[] = {
    {R::Cancelada, {"", "", Erro, false, C::Cancelada, TextoCancelada}},
    {R::ImagemInvalida, {"", TituloErro, Erro, false, C::ErroImagem}},  // names the file
    // Nothing was sent: the user confirmed for a printer that is no longer the one on the link.
    {R::ImpressoraMudou, {"Tente novamente!", TituloErro, Erro, false, C::Cancelada}},
    {R::SemRespostaVersao, {"Tente novamente!", TituloErro, Erro, false, C::Falhou}},
    // The entry packet went whole and nothing came back: the printer may already be erasing its
    // flash for the image it now waits for. Nothing claims it untouched.
    {R::SemRespostaEntrada,
     {"A impressora não respondeu ao pedido de atualização e pode estar em modo de atualização, "
      "esperando o firmware.\r\n\nAtualize a impressora de novo.",
      TituloErro, Erro, true, C::EstadoDesconhecido}},
    {R::ProntoNaoVeio,
     {"A impressora não ficou pronta para receber o arquivo!", TituloErro, Erro, true,
      C::FalhouEmModoAtualizacao}},
    {R::CabecalhoRecusado,
     {"Erro ao transferir arquivo [0].", TituloErro, Erro, true, C::FalhouEmModoAtualizacao}},
    {R::CabecalhoSemResposta,
     {"Erro ao transferir arquivo [4].", TituloErro, Erro, true, C::FalhouEmModoAtualizacao}},
    {R::CabecalhoLimite,
     {"Erro ao transferir arquivo: cabeçalho recusado repetidas vezes.", TituloErro, Erro, true,
      C::FalhouEmModoAtualizacao}},
    {R::ImpressoraNaoResponde,
     {"Impressora não responde!", TituloErro, Erro, true, C::FalhouEmModoAtualizacao}},
    {R::BlocoRecusado1,
     {"Erro ao transferir arquivo [1].", TituloErro, Erro, true, C::FalhouEmModoAtualizacao}},
    {R::BlocoRecusado2,
     {"Erro ao transferir arquivo [2].", TituloErro, Erro, true, C::FalhouEmModoAtualizacao}},
    {R::BlocoRecusado3,
     {"Erro ao transferir arquivo [3].", TituloErro, Erro, true, C::FalhouEmModoAtualizacao}},
    {R::BlocoLimiteReenvios,
     {"Erro ao transferir arquivo: bloco reenviado repetidas vezes.", TituloErro, Erro, true,
      C::FalhouEmModoAtualizacao}},
    {R::BlocoLimiteReinicios,
     {"Erro ao transferir arquivo: transferência reiniciada repetidas vezes.", TituloErro, Erro,
      true, C::FalhouEmModoAtualizacao}},
    {R::Sucesso,
     {"Arquivo transferido com sucesso!\r\n\nA impressora se reiniciará automaticamente!",
      TituloAviso, Info, true, C::Atualizada}},
    {R::FimRecusado,
     {"Erro ao transferir arquivo [5].", TituloErro, Erro, true, C::FalhouEmModoAtualizacao}},
    // The printer gave no verdict on the end packet: whether it took the image is unknown.
    {R::FimSemMensagem,
     {"", "", Erro, true, C::FalhouEmModoAtualizacao,
      "A impressora não confirmou o fim da transferência."}},
    {R::ConexaoPerdida,
     {"Conexão com a impressora perdida!\r\nTente novamente!", TituloErro, Erro, false, C::Falhou}},
    {R::ConexaoPerdidaEmModo,
     {"Conexão com a impressora perdida!\r\n\nA impressora ficou em modo de atualização e "
      "precisa ser atualizada de novo.",
      TituloErro, Erro, true, C::FalhouEmModoAtualizacao}},
    {R::ConexaoPerdidaNaEntrada,
     {"Conexão com a impressora perdida!\r\n\nA impressora pode ter entrado em modo de "
      "atualização, esperando o firmware. Atualize a impressora de novo.",
      TituloErro, Erro, true, C::EstadoDesconhecido}},
};

struct LinhaComando {
  C resultado;
  DescricaoComando descricao;
};

// The command line's results: the word of the JSON report, the words of the summary for one
// printer and for several, the exit code, whether the printer heard the update entry, and what the
// technician does next.
constexpr LinhaComando TabelaComando[] = {
    {C::Atualizada, {"updated", "atualizada", "atualizadas", SaidaSucesso, true}},
    {C::JaAtualizada, {"up_to_date", "já atualizada", "já atualizadas", SaidaJaAtualizada, false}},
    {C::NaoEncontrada,
     {"not_found", "não encontrada", "não encontradas", SaidaNaoIdentificada, false,
      "Confira se a impressora está ligada e conectada (o cabo USB, ou na rede o endereço e a "
      "porta) e tente de novo."}},
    {C::NaoIdentificada,
     {"not_identified", "não identificada", "não identificadas", SaidaNaoIdentificada, false,
      "Confira se é uma ZQ417 ligada e pronta; desligue e ligue a impressora e tente de novo."}},
    {C::Cancelada,
     {"cancelled", "cancelada", "canceladas", SaidaNaoAtualizada, false,
      "Nada foi enviado e a impressora não foi alterada: atualize de novo quando puder."}},
    {C::ErroImagem,
     {"image_error", "com erro na imagem", "com erro na imagem", SaidaImagem, false,
      "Confira as imagens de firmware com \"zq417 firmware\" (o kit assinado, ou a imagem "
      "embutida no programa) e tente de novo."}},
    {C::Falhou,
     {"failed", "falhou (impressora intacta)", "falharam (impressoras intactas)",
      SaidaNaoAtualizada, false,
      "A impressora não foi alterada: confira o cabo ou a rede e tente de novo."}},
    {C::FalhouEmModoAtualizacao,
     {"failed_in_update_mode", "FALHOU em modo de atualização", "FALHARAM em modo de atualização",
      SaidaEmModoAtualizacao, true,
      "A impressora ficou em modo de atualização, esperando o firmware: desligue e ligue a "
      "impressora e atualize de novo. Se ela não for mais identificada, chame a assistência "
      "técnica do fabricante."}},
    {C::VerificacaoFalhou,
     {"verify_failed", "atualização não confirmada", "com atualização não confirmada",
      SaidaVerificacao, true,
      "A impressora recebeu o firmware mas não voltou com a nova data: desligue e ligue a "
      "impressora e confira com \"zq417 identify\"; se a data for a antiga, atualize de novo."}},
    {C::EstadoDesconhecido,
     {"unknown_state", "estado desconhecido", "em estado desconhecido", SaidaEmModoAtualizacao,
      true,
      "A impressora pode ter ficado em modo de atualização, esperando o firmware: desligue e "
      "ligue a impressora e atualize de novo."}},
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

constexpr CodigoDeSaida TabelaSaidas[] = {
    {SaidaSucesso, "sucesso (identificada; atualizada)"},
    {SaidaNaoIdentificada, "impressora não encontrada ou não identificada"},
    {SaidaJaAtualizada, "impressora já atualizada: nada enviado"},
    {SaidaEmModoAtualizacao,
     "falha depois que a impressora entrou (ou pode ter entrado) em modo de atualização"},
    {SaidaNaoAtualizada, "falha ou cancelamento antes disso: impressora intacta"},
    {SaidaVerificacao, "atualizada, mas --verify não viu a nova data"},
    {SaidaUso, "uso incorreto"},
    {SaidaImagem, "imagem de firmware ausente ou inválida"},
    {SaidaEntradaSaida, "o histórico não pôde ser lido"},
};

}  // namespace

std::span<const CodigoDeSaida> CodigosDeSaida() {
  return TabelaSaidas;
}

const DescricaoResultado& Descreve(ResultadoTransferencia resultado) {
  return TabelaDesfechos[static_cast<std::size_t>(resultado)].descricao;
}

const DescricaoComando& Descreve(ResultadoComando resultado) {
  return TabelaComando[static_cast<std::size_t>(resultado)].descricao;
}

}  // namespace zq417
