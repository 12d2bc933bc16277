#include "CondutorBloqueante.h"

#include <string>

#include "link/ConexaoRede.h"

namespace zq417 {

namespace {

// A network read: the whole reply the machine expects, none, or the connection gone.
Evento LeRede(PrinterLink& link, const Leitura& leitura, Relogio& relogio, std::string& motivo) {
  const RespostaRede r =
      link.LeRespostaRede(link.BufResposta, AchaRespostaDe(leitura), leitura.limite);
  switch (r.estado) {
    case RespostaRede::Estado::Inteira:
      return Evento::Leu(r.tamanho,
                         std::span<const std::uint8_t>(link.BufResposta)
                             .first(static_cast<std::size_t>(r.tamanho)),
                         relogio.Agora());
    case RespostaRede::Estado::NadaVeio:
      return Evento::Leu(0, {}, relogio.Agora());
    case RespostaRede::Estado::ConexaoPerdida:
      break;
  }
  motivo = r.motivo;
  return Evento::LinkFalhou(motivo, relogio.Agora());
}

}  // namespace

AchaResposta AchaRespostaDe(const Leitura& leitura) {
  return [&leitura](std::span<const std::uint8_t> recebidos) -> std::optional<RespostaAchada> {
    const auto resposta = RespostaInteira(leitura, recebidos);
    if (!resposta) return std::nullopt;
    return RespostaAchada{*resposta, FimDaResposta(leitura, recebidos, *resposta)};
  };
}

void ConduzMaquina(MaquinaProtocolo& maquina, PrinterLink& link, Relogio& relogio,
                   ObservadorTransferencia* observador, Cancelamento* cancelamento) {
  Acoes acoes;
  // Called off before it began, if the machine heeds it; a machine that cannot be called off
  // answers nothing, and starts.
  if (cancelamento && cancelamento->Pedido())
    acoes = maquina.Trata(Evento::Cancela(relogio.Agora()));
  if (acoes.Vazia()) acoes = maquina.Trata(Evento::Inicia(relogio.Agora()));

  std::string motivo;  // a socket error's words, alive while the machine takes them
  for (;;) {
    for (const Passo& passo : acoes.Passos()) {
      switch (passo.tipo) {
        case Passo::Tipo::Limpa:
          link.LimpaPorta();
          break;
        case Passo::Tipo::Pausa:
          relogio.Pausa(passo.duracao);
          break;
        case Passo::Tipo::Relata:
          RelataAoObservador(observador, passo.relato);
          break;
      }
    }
    const Acao& acao = acoes.Final();
    Evento evento;
    switch (acao.tipo) {
      case Acao::Tipo::Escreve:
        if (acao.semVolta && cancelamento && !cancelamento->Compromete()) {
          evento = Evento::Cancela(relogio.Agora());
          break;
        }
        if (link.ModoRede()) {
          // Nothing received before a packet can be its reply: what the connection holds goes.
          // A connection found gone takes no packet: the machine hears so at once.
          link.LimpaPorta();
          if (!link.RedeAberta()) {
            motivo = link.MotivoQueda();
            evento = Evento::LinkFalhou(motivo, relogio.Agora());
            break;
          }
        }
        if (acao.semVolta && observador) observador->EnviandoEntrada();
        try {
          const bool completa = link.EnviaPacote(acao.bytes) != 0;
          evento = Evento::Escreveu(completa, relogio.Agora());
        } catch (const ErroSocket& e) {
          motivo = e.what();
          evento = Evento::LinkFalhou(motivo, relogio.Agora());
        }
        break;
      case Acao::Tipo::Le:
        evento = link.ModoRede() ? LeRede(link, acao.leitura, relogio, motivo)
                                 : Evento::Leu(link.LeResposta(link.BufResposta), link.BufResposta,
                                               relogio.Agora());
        break;
      case Acao::Tipo::Conclusao:
        return;
    }
    acoes = maquina.Trata(evento);
  }
}

}  // namespace zq417
