/*
 * Keeps a virtual clock and a binary min-heap of pending Prazo entries. Marca and Desmarca put
 * entries in and take them out; each Prazo carries its own heap index, so removal needs no search.
 * AvancaUm takes the root, moves the clock and calls back, and the waiting loops repeat that under
 * their own stopping rules. That index must match the heap after every move, so entries change
 * places through Troca.
 */
#include "LacoVirtual.h"

#include <utility>

namespace zq417::simulacao {

// --- Prazo ---------------------------------------------------------------------------------------

Prazo::Prazo(LacoVirtual& laco, std::function<void()> aoVencer)
    : laco_(laco), aoVencer_(std::move(aoVencer)) {}

Prazo::~Prazo() {
  Desmarca();
}

void Prazo::Marca(Instante quando) {
  // Poe doesn't look for an old entry, so a marked Prazo must leave the heap first or it would sit
  // there twice with one index.
  Desmarca();
  quando_ = quando < laco_.Agora() ? laco_.Agora() : quando;
  laco_.Poe(*this);
}

void Prazo::Desmarca() {
  if (Marcado()) laco_.Tira(*this);
}

// --- LacoVirtual ---------------------------------------------------------------------------------

LacoVirtual::LacoVirtual() : inicio_(std::chrono::hours(1000)), agora_(inicio_) {}

double LacoVirtual::MsDe(Instante instante) const {
  return std::chrono::duration<double, std::milli>(instante - inicio_).count();
}

// Rounds to nearest, since the cast alone cuts toward zero: 1.0006 ms gives 1000.6, then 1001.1,
// then 1001 us.
Instante LacoVirtual::InstanteDe(double ms) const {
  // To the microsecond: the emulated printer keeps its times in milliseconds as doubles, and a
  // time that went there and back must land on the same instant.
  const auto us = static_cast<std::int64_t>(ms * 1000.0 + (ms >= 0 ? 0.5 : -0.5));
  return inicio_ + std::chrono::microseconds(us);
}

std::optional<Instante> LacoVirtual::ProximoPrazo() const {
  if (heap_.empty()) return std::nullopt;
  return heap_.front().prazo->quando_;
}

void LacoVirtual::AvancaAte(Instante ate) {
  while (!heap_.empty() && heap_.front().prazo->quando_ <= ate) AvancaUm();
  if (ate > agora_) agora_ = ate;
}

bool LacoVirtual::AvancaUm() {
  if (heap_.empty()) return false;
  Prazo& prazo = *heap_.front().prazo;
  // Out of the heap before the call, so the callback can mark the same Prazo again.
  Tira(prazo);
  if (prazo.quando_ > agora_) agora_ = prazo.quando_;
  prazo.aoVencer_();
  return true;
}

std::size_t LacoVirtual::RodaProntos() {
  // An io_context that ran out of work stays stopped, and poll() would then run nothing.
  if (contexto_.stopped()) contexto_.restart();
  const auto antes = std::chrono::steady_clock::now();
  const std::size_t feitos = contexto_.poll();
  tempoNosManipuladores_ += std::chrono::steady_clock::now() - antes;
  return feitos;
}

// With an empty `terminou` it runs until nothing is left and returns false.
bool LacoVirtual::Roda(const std::function<bool()>& terminou) {
  for (;;) {
    RodaProntos();
    if (terminou && terminou()) return true;
    // Nothing left to run, and nothing that a handler left ready.
    if (!AvancaUm() && RodaProntos() == 0) return terminou && terminou();
  }
}

void LacoVirtual::Poe(Prazo& prazo) {
  prazo.posicao_ = heap_.size();
  heap_.push_back({prazo.quando_.time_since_epoch().count(), ++marcacoes_, &prazo});
  Sobe(prazo.posicao_);
}

void LacoVirtual::Tira(Prazo& prazo) {
  const std::size_t i = prazo.posicao_;
  const std::size_t ultimo = heap_.size() - 1;
  if (i != ultimo) Troca(i, ultimo);
  heap_.pop_back();
  prazo.posicao_ = Prazo::Nenhuma;
  // The entry moved into the gap may come from another branch, so it may have to go either way; at
  // most one of these calls moves anything.
  if (i < heap_.size()) {
    Sobe(i);
    Desce(i);
  }
}

bool LacoVirtual::Antes(std::size_t a, std::size_t b) const {
  const Entrada& ea = heap_[a];
  const Entrada& eb = heap_[b];
  if (ea.tique != eb.tique) return ea.tique < eb.tique;
  return ea.ordem < eb.ordem;
}

void LacoVirtual::Troca(std::size_t a, std::size_t b) {
  std::swap(heap_[a], heap_[b]);
  heap_[a].prazo->posicao_ = a;
  heap_[b].prazo->posicao_ = b;
}

void LacoVirtual::Sobe(std::size_t i) {
  while (i > 0) {
    const std::size_t pai = (i - 1) / 2;
    if (!Antes(i, pai)) return;
    Troca(i, pai);
    i = pai;
  }
}

void LacoVirtual::Desce(std::size_t i) {
  for (;;) {
    const std::size_t esquerdo = 2 * i + 1;
    const std::size_t direito = esquerdo + 1;
    std::size_t menor = i;
    if (esquerdo < heap_.size() && Antes(esquerdo, menor)) menor = esquerdo;
    if (direito < heap_.size() && Antes(direito, menor)) menor = direito;
    if (menor == i) return;
    Troca(i, menor);
    i = menor;
  }
}

bool EsperaAte(LacoVirtual& laco, Instante limite, const std::function<bool()>& pronto) {
  for (;;) {
    if (pronto()) return true;
    const std::optional<Instante> proximo = laco.ProximoPrazo();
    if (!proximo || *proximo > limite) break;
    laco.AvancaUm();
  }
  // Nothing due by `limite` remains here, so only the clock moves; `pronto` is asked again because
  // it may depend on the time.
  laco.AvancaAte(limite);
  return pronto();
}

}  // namespace zq417::simulacao
