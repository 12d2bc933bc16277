// The window as the window controller sees it: the state of its controls, the boxes it showed, and
// an event loop that the test runs by hand. Functions posted from any thread wait in a queue;
// delayed ones wait for the test to move the window's time on.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "controller/LayoutJanela.h"
#include "controller/VisaoJanela.h"

namespace zq417 {

// How a box reads in a failed expectation.
inline void PrintTo(const Caixa& c, std::ostream* saida) {
  static const char* const icones[] = {"erro", "pergunta", "informação"};
  *saida << "{\"" << c.titulo << "\", \"" << c.texto << "\", " << icones[static_cast<int>(c.icone)]
         << (c.botoes == BotoesCaixa::SimNao ? ", Sim/Não}" : ", OK}");
}

}  // namespace zq417

namespace zq417::teste {

class VisaoFalsa final : public VisaoJanela {
 public:
  // Shown and enabled as the layout makes them. The texts are the controller's to write: one it
  // has not written reads "<design>".
  VisaoFalsa() {
    for (const ControleLayout& c : ControlesJanela) {
      visivel_[c.controle] = c.visivel;
      habilitado_[c.controle] = c.habilitado;
    }
  }

  bool Visivel(Controle c) const { return visivel_.at(c); }
  bool Habilitado(Controle c) const { return habilitado_.at(c); }
  std::string Texto(Controle c) const {
    const auto it = textos_.find(c);
    return it == textos_.end() ? std::string("<design>") : it->second;
  }

  void DefineTexto(Controle c, std::string_view texto) override { textos_[c] = texto; }
  void DefineVisivel(Controle c, bool v) override { visivel_[c] = v; }
  void DefineHabilitado(Controle c, bool h) override { habilitado_[c] = h; }
  void ListaPortas(const std::vector<std::string>& p, int s) override {
    portas = p;
    selecionada = s;
  }
  void DefineMaximoProgresso(int m) override { maximo = m; }
  void DefinePosicaoProgresso(int p) override {
    if (posicoes.empty() || posicoes.back() != p) posicoes.push_back(p);
  }
  void AcendeLampadaVerde() override { ++lampadasVerdes; }
  RespostaCaixa MostraCaixa(const Caixa& caixa) override {
    caixas.push_back(caixa);
    if (aoMostrarCaixa) aoMostrarCaixa(caixa);  // what happens while the box waits for the user
    if (caixa.botoes == BotoesCaixa::SimNao)
      return confirma ? RespostaCaixa::Sim : RespostaCaixa::Nao;
    return RespostaCaixa::Ok;
  }
  void RemoveBotaoFechar() override { semFechar = true; }
  void BloqueiaFimDaSessao(std::string_view motivo) override { fimDaSessao.emplace_back(motivo); }
  void LiberaFimDaSessao() override { fimDaSessao.emplace_back(); }
  void EncerraAplicacao() override { ++encerramentos; }

  void NoFioDaJanela(std::function<void()> funcao, std::chrono::milliseconds atraso) override {
    if (atraso.count() > 0) {
      EXPECT_EQ(std::this_thread::get_id(), fioDaJanela_) << "a delay from another thread";
      atrasos.push_back(atraso);
      temporizados_.insert({agora_ + atraso, std::move(funcao)});
      return;
    }
    std::lock_guard trava(mutex_);
    fila_.push_back(std::move(funcao));
    chegou_.notify_all();
  }

  // The event loop: runs what is posted, in order, until `condicao` holds. False when nothing
  // more came for a long while: a hang, not a speed limit.
  bool RodaAte(const std::function<bool()>& condicao) {
    while (!condicao()) {
      std::unique_lock trava(mutex_);
      if (!chegou_.wait_for(trava, std::chrono::seconds(20), [&] { return !fila_.empty(); }))
        return false;
      auto funcao = std::move(fila_.front());
      fila_.pop_front();
      trava.unlock();
      funcao();
    }
    return true;
  }

  // Runs what is queued now, without waiting for more.
  void Atende() {
    for (;;) {
      std::unique_lock trava(mutex_);
      if (fila_.empty()) return;
      auto funcao = std::move(fila_.front());
      fila_.pop_front();
      trava.unlock();
      funcao();
    }
  }

  // Moves the window's time on, running the delayed functions that fall due, in order.
  void Avanca(std::chrono::milliseconds passo) {
    const auto alvo = agora_ + passo;
    for (auto it = temporizados_.begin(); it != temporizados_.end() && it->first <= alvo;
         it = temporizados_.begin()) {
      agora_ = it->first;
      auto funcao = std::move(it->second);
      temporizados_.erase(it);
      funcao();
    }
    agora_ = alvo;
  }
  std::size_t Temporizados() const { return temporizados_.size(); }

  std::vector<std::string> portas;
  int selecionada = -1;
  int maximo = 100;
  std::vector<int> posicoes;  // each change of the bar's position
  int lampadasVerdes = 0;
  bool semFechar = false;
  std::vector<std::string> fimDaSessao;  // each reason the session was held for; "" when let go
  int encerramentos = 0;
  std::vector<Caixa> caixas;
  bool confirma = true;                              // the answer to a Sim/Não box
  std::function<void(const Caixa&)> aoMostrarCaixa;  // what happens while a box is up
  std::vector<std::chrono::milliseconds> atrasos;

 private:
  std::map<Controle, std::string> textos_;
  std::map<Controle, bool> visivel_;
  std::map<Controle, bool> habilitado_;

  const std::thread::id fioDaJanela_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable chegou_;
  std::deque<std::function<void()>> fila_;
  std::chrono::milliseconds agora_{0};
  std::multimap<std::chrono::milliseconds, std::function<void()>> temporizados_;
};

}  // namespace zq417::teste
