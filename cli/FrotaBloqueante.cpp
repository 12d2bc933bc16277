// The printers on the blocking driver, each on a thread of its own that sleeps through the
// protocol's pauses: for a serial port, where the link itself is blocking.
#include <atomic>

#include "Frota.h"
#include "Paralelo.h"
#include "common/Relogio.h"
#include "printer/Impressora.h"

namespace zq417::cli {

namespace {

// One printer: its link, and what is done to it.
class Tarefa {
 public:
  Tarefa(const Destino& destino, RelatorioImpressora& relatorio, const OfertaFirmware& oferta)
      : destino_(destino), relatorio_(relatorio), oferta_(oferta) {
    impressora_.DefineRotulo(destino.texto);
    impressora_.DefineOferta(oferta_);
  }

  // Opens the link and identifies the printer. True when it is to be updated.
  bool Identifica() {
    std::string erro;
    switch (impressora_.AbreEIdentifica(destino_, RelogioReal(), erro)) {
      case Alcance::NaoEncontrada:
        AnotaFim(relatorio_, ResultadoComando::NaoEncontrada, std::move(erro));
        return false;
      case Alcance::NaoIdentificada:
        AnotaFim(relatorio_, ResultadoComando::NaoIdentificada, std::move(erro));
        return false;
      case Alcance::Identificada:
        break;
    }
    return AnotaIdentificada(relatorio_, impressora_.Resultado());
  }

  void Transfere(ImagensCompartilhadas& imagens, Acompanhamento& acompanhamento) {
    const auto observador = acompanhamento.Inicia(relatorio_);
    const auto inicio = std::chrono::steady_clock::now();
    const Desfecho desfecho = impressora_.Atualiza(
        RelogioReal(), *observador,
        [this, &imagens](const ModeloImpressora& m) {
          ImagemParaEnvio imagem = imagens(m);
          if (imagem.preparada) relatorio_.imagem = imagem.procedencia;
          return imagem;
        },
        &cancelamento_);
    AnotaTransferencia(
        relatorio_, desfecho,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count());
  }

  // Waits for the printer to come back with its new firmware and identifies it again.
  void Verifica() {
    impressora_.Fecha();
    const auto prazo = std::chrono::steady_clock::now() + EsperaVoltaMaxima;
    while (std::chrono::steady_clock::now() < prazo) {
      RelogioReal().Pausa(PausaEntreProcurasVolta);
      zq417::Impressora depois;
      depois.DefineRotulo(destino_.texto);
      depois.DefineOferta(oferta_);
      std::string erro;
      if (depois.AbreEIdentifica(destino_, RelogioReal(), erro) != Alcance::Identificada) continue;
      return AnotaVerificacao(relatorio_, &depois.Resultado());
    }
    AnotaVerificacao(relatorio_, nullptr);
  }

  // Any thread: the transfer stops before its entry packet, if it has not sent it yet.
  void ChamaFora() { cancelamento_.Pede(); }

 private:
  Destino destino_;
  RelatorioImpressora& relatorio_;
  OfertaFirmware oferta_;
  zq417::Impressora impressora_;
  Cancelamento cancelamento_;
};

class Bloqueante final : public Frota {
 public:
  Bloqueante(const std::vector<Destino>& destinos, int jobs, const OfertaFirmware& oferta)
      : jobs_(jobs > 0 ? jobs : static_cast<int>(destinos.size())) {
    relatorios.resize(destinos.size());
    for (std::size_t i = 0; i < destinos.size(); ++i) {
      relatorios[i].alvo = destinos[i].texto;
      tarefas_.push_back(std::make_unique<Tarefa>(destinos[i], relatorios[i], oferta));
    }
  }

  std::vector<char> Identifica() override {
    std::vector<char> aAtualizar(tarefas_.size(), 0);
    ParaCada(tarefas_.size(), jobs_, [&](std::size_t i) {
      if (parar_) return AnotaInterrompida(relatorios[i]);
      aAtualizar[i] = tarefas_[i]->Identifica() ? 1 : 0;
    });
    return aAtualizar;
  }

  void Atualiza(const std::vector<char>& quais, ImagensCompartilhadas& imagens,
                Acompanhamento& acompanhamento, bool verificar) override {
    ParaCada(tarefas_.size(), jobs_, [&](std::size_t i) {
      if (!quais[i]) return;
      if (parar_) {
        AnotaInterrompida(relatorios[i]);
        return acompanhamento.Conclui(relatorios[i]);
      }
      tarefas_[i]->Transfere(imagens, acompanhamento);
      if (verificar && relatorios[i].resultado == ResultadoComando::Atualizada)
        tarefas_[i]->Verifica();
      acompanhamento.Conclui(relatorios[i]);
    });
  }

  void Interrompe() override {
    parar_ = true;
    for (const auto& tarefa : tarefas_) tarefa->ChamaFora();
  }

 private:
  int jobs_;
  std::vector<std::unique_ptr<Tarefa>> tarefas_;
  std::atomic<bool> parar_{false};
};

}  // namespace

std::unique_ptr<Frota> FrotaBloqueante(const std::vector<Destino>& destinos, int jobs,
                                       const OfertaFirmware& oferta) {
  return std::make_unique<Bloqueante>(destinos, jobs, oferta);
}

}  // namespace zq417::cli
