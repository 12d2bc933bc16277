#include "CondutorBloqueante.h"

#include <algorithm>

#include "link/ConexaoRede.h"

namespace zq417 {

RespostaRede LeitorRede::Le(const Leitura& leitura, Relogio& relogio, AreaResposta& destino) {
  RespostaRede r;
  const auto inteira = [&](std::span<const std::uint8_t> resposta) {
    const std::size_t tamanho = std::min(resposta.size(), destino.size());
    std::copy_n(resposta.begin(), tamanho, destino.begin());
    r.estado = RespostaRede::Estado::Inteira;
    r.tamanho = static_cast<int>(tamanho);
    return r;
  };
  if (const auto resposta = junta_.Comeca(leitura)) return inteira(*resposta);
  const Relogio::Instante prazo = relogio.Agora() + leitura.limite;
  for (;;) {
    const auto resta = std::chrono::ceil<std::chrono::milliseconds>(prazo - relogio.Agora());
    const RecebidoRede recebido = link_.RecebeRede(junta_.Livre(), resta);
    switch (recebido.estado) {
      case RecebidoRede::Estado::Bytes:
        if (const auto resposta = junta_.Recebeu(static_cast<std::size_t>(recebido.n)))
          return inteira(*resposta);
        break;
      case RecebidoRede::Estado::NadaVeio:
        // Part of a reply is no reply: the printer did not finish it within the bound.
        RastreiaFio(link_.Rotulo(), "RX (tempo esgotado)", junta_.Descarta());
        return r;
      case RecebidoRede::Estado::ConexaoPerdida:
        r.estado = RespostaRede::Estado::ConexaoPerdida;
        r.motivo = recebido.motivo;
        return r;
    }
  }
}

void LeitorRede::Limpa() {
  if (const auto foram = junta_.Descarta(); !foram.empty())
    RastreiaFio(link_.Rotulo(), "RX (descartado)", foram);
  link_.LimpaPorta();
}

namespace {

// A network read: the whole reply the machine expects, none, or the connection gone.
Evento LeRede(LeitorRede& leitor, PrinterLink& link, const Leitura& leitura, Relogio& relogio,
              std::string& motivo) {
  const RespostaRede r = leitor.Le(leitura, relogio, link.BufResposta);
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

void ConduzMaquina(MaquinaProtocolo& maquina, PrinterLink& link, Relogio& relogio,
                   ObservadorTransferencia* observador, Cancelamento* cancelamento) {
  LeitorRede leitor(link);
  Conducao conducao;
  conducao.Comeca(maquina, observador, cancelamento, relogio.Agora());
  std::string motivo;  // a socket error's words, alive while the machine takes them
  for (;;) {
    while (const Passo* passo = conducao.ProximoPasso()) {
      if (passo->tipo == Passo::Tipo::Pausa)
        relogio.Pausa(passo->duracao);
      else if (link.ModoRede())
        leitor.Limpa();
      else
        link.LimpaPorta();
    }
    const Acao& acao = conducao.Final();
    Evento evento;
    switch (acao.tipo) {
      case Acao::Tipo::Escreve:
        if (auto chamadaFora = conducao.AntesDeEscrever(relogio.Agora())) {
          evento = *chamadaFora;
          break;
        }
        if (link.ModoRede()) {
          // Nothing received before a packet can be its reply: what the connection holds goes.
          // A connection found gone takes no packet: the machine hears so at once.
          leitor.Limpa();
          if (!link.RedeAberta()) {
            motivo = link.MotivoQueda();
            evento = Evento::LinkFalhou(motivo, relogio.Agora());
            break;
          }
        }
        try {
          const bool completa = link.EnviaQuadro(acao.bytes) != 0;
          evento = Evento::Escreveu(completa, relogio.Agora());
        } catch (const ErroSocket& e) {
          motivo = e.what();
          evento = Evento::LinkFalhou(motivo, relogio.Agora());
        }
        break;
      case Acao::Tipo::Le:
        if (link.ModoRede()) {
          evento = LeRede(leitor, link, acao.leitura, relogio, motivo);
        } else {
          // The read first: its event comes at the instant the read ended, not when it began.
          const int lidos = link.LeResposta(link.BufResposta);
          evento = Evento::Leu(lidos, link.BufResposta, relogio.Agora());
        }
        break;
      case Acao::Tipo::Conclusao:
        return;
    }
    conducao.Aplica(evento);
  }
}

}  // namespace zq417
