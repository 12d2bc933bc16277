#include "ImpressoraEmulada.h"

#include <algorithm>
#include <cstring>

#include "protocol/Catalogo.h"
#include "protocol/Quadros.h"

namespace zq417::sim {

namespace {

// A packet is known by its first byte; 0 for a byte that starts none.
std::size_t TamanhoQuadro(std::uint8_t primeiro) {
  switch (primeiro) {
    case 0x1B:
      return ConsultaModelo.size();
    case 0x1C:
      return TamEntrada;
    case InicioCabecalho:
      return TamCabecalho;
    case InicioBloco:
      return TamQuadroBloco;
    case 0x03:
      return TamFim;
    default:
      return 0;
  }
}

long Numero16(std::span<const std::uint8_t> quadro, std::size_t pos) {
  return (static_cast<long>(quadro[pos]) << 8) | quadro[pos + 1];
}

bool EhAck(const std::vector<std::uint8_t>& b) {
  return b.size() == 2 && b[0] == 0x06 && !b[1];
}

// What the printer checks of what it receives comes from the protocol's own invariants, worked out
// here and not with the updater's packet builders: a mistake both sides shared would pass unseen.

// The entry packet's last byte is the XOR of the others: the XOR of all 23 bytes is zero.
bool EntradaIntegra(std::span<const std::uint8_t> quadro) {
  std::uint8_t x = 0;
  for (const std::uint8_t b : quadro) x ^= b;
  return x == 0;
}

// A block packet's check byte makes all 1028 bytes add up to zero modulo 256.
// The bytes added. Over plain pointers: a block is a thousand bytes, and the tests that host
// thousands of printers run unoptimised.
unsigned SomaBytes(std::span<const std::uint8_t> bytes) {
  unsigned soma = 0;
  for (const std::uint8_t *b = bytes.data(), *fim = b + bytes.size(); b != fim; ++b) soma += *b;
  return soma;
}

bool BlocoIntegro(std::span<const std::uint8_t> quadro) {
  return (SomaBytes(quadro) & 0xFF) == 0;
}

// A block's part of the image sum the header announces: its bytes added, modulo 65536.
std::uint16_t SomaDoBloco(std::span<const std::uint8_t> dados) {
  return static_cast<std::uint16_t>(SomaBytes(dados) & 0xFFFF);
}

}  // namespace

ImpressoraEmulada::ImpressoraEmulada(int indice, const ConfigImpressora& config, Registro& registro)
    : indice_(indice), config_(config), registro_(registro) {
  pendente_.reserve(TamQuadroBloco);
}

void ImpressoraEmulada::Recebe(std::span<const std::uint8_t> bytes, double agora) {
  if (prazoIncompleto_ && agora >= *prazoIncompleto_) DescartaIncompleto();
  for (std::size_t i = 0; i < bytes.size();) {
    if (pendente_.empty()) {
      esperado_ = TamanhoQuadro(bytes[i]);
      if (esperado_ == 0) {
        QuadroRegistrado p = Novo(TipoQuadro::Desconhecido, bytes.subspan(i, 1), agora);
        registro_.Acrescenta(p);
        ++i;
        continue;
      }
    }
    // As much of the packet as this read holds, at once: a block is a thousand bytes.
    const std::size_t n = std::min(esperado_ - pendente_.size(), bytes.size() - i);
    pendente_.insert(pendente_.end(), bytes.data() + i, bytes.data() + i + n);
    i += n;
    if (pendente_.size() < esperado_) continue;
    Processa(pendente_, agora);
    pendente_.clear();
    // A link cut now takes the rest of this read with it: those bytes never reached the printer.
    const bool cortado = std::any_of(fila_.begin(), fila_.end(), [&](const Ato& a) {
      return a.tipo == Ato::Tipo::Derruba && a.quando <= agora;
    });
    if (cortado) break;
  }
  ultimoByte_ = agora;
  if (pendente_.empty())
    prazoIncompleto_.reset();
  else
    prazoIncompleto_ = agora + config_.limiteIncompleto;
}

void ImpressoraEmulada::Desconecta(double agora) {
  (void)agora;
  if (!pendente_.empty()) DescartaIncompleto();
  fila_.clear();
}

std::optional<double> ImpressoraEmulada::ProximoPrazo() const {
  std::optional<double> prazo = prazoIncompleto_;
  if (!fila_.empty() && (!prazo || fila_.front().quando < *prazo)) prazo = fila_.front().quando;
  return prazo;
}

void ImpressoraEmulada::Avanca(double agora, std::vector<Ato>& atos) {
  if (prazoIncompleto_ && agora >= *prazoIncompleto_) DescartaIncompleto();
  while (!fila_.empty() && fila_.front().quando <= agora) {
    atos.push_back(std::move(fila_.front()));
    fila_.pop_front();
  }
}

void ImpressoraEmulada::DescartaIncompleto() {
  QuadroRegistrado p = Novo(TipoQuadro::Incompleto, pendente_, ultimoByte_);
  p.indice = static_cast<long>(esperado_);
  registro_.Acrescenta(p);
  pendente_.clear();
  prazoIncompleto_.reset();
}

QuadroRegistrado ImpressoraEmulada::Novo(TipoQuadro tipo, std::span<const std::uint8_t> quadro,
                                         double agora) const {
  QuadroRegistrado p;
  p.tMs = agora;
  p.impressora = indice_;
  p.tipo = tipo;
  p.tam = static_cast<int>(quadro.size());
  if (tipo != TipoQuadro::Bloco) p.hex = Hex(quadro);
  return p;
}

void ImpressoraEmulada::Agenda(Ato ato) {
  const auto depois = std::upper_bound(fila_.begin(), fila_.end(), ato.quando,
                                       [](double t, const Ato& a) { return t < a.quando; });
  fila_.insert(depois, std::move(ato));
}

double ImpressoraEmulada::Responde(const Resposta& resposta, const Forma& forma, double quando,
                                   QuadroRegistrado& registro) {
  quando += forma.atraso;
  switch (resposta.tipo) {
    case Resposta::Tipo::Queda:
      registro.resposta = "drop";
      Agenda({Ato::Tipo::Derruba, quando, {}});
      return quando;
    case Resposta::Tipo::Silencio:
      registro.resposta.clear();
      break;
    case Resposta::Tipo::Bytes: {
      registro.resposta = Hex(resposta.bytes);
      // In pieces as even as they can be, the first at `quando`.
      const std::size_t tamanho = resposta.bytes.size();
      const std::size_t pecas =
          std::min(tamanho, static_cast<std::size_t>(std::max(forma.pecas, 1)));
      std::size_t feitos = 0;
      for (std::size_t k = 0; k < pecas; ++k) {
        const std::size_t ate = tamanho * (k + 1) / pecas;
        Agenda({Ato::Tipo::Envia, quando,
                std::vector<std::uint8_t>(resposta.bytes.begin() + static_cast<long>(feitos),
                                          resposta.bytes.begin() + static_cast<long>(ate))});
        feitos = ate;
        if (k + 1 < pecas) quando += forma.intervalo;
      }
      break;
    }
  }
  // After the answer's last piece: equal times keep their order.
  if (forma.desliga) Agenda({Ato::Tipo::Desliga, quando, {}});
  return quando;
}

void ImpressoraEmulada::Processa(std::span<const std::uint8_t> quadro, double agora) {
  switch (quadro[0]) {
    case 0x1B:
      Consulta(quadro, agora);
      break;
    case 0x1C:
      Entrada(quadro, agora);
      break;
    case InicioCabecalho:
      Cabecalho(quadro, agora);
      break;
    case InicioBloco:
      Bloco(quadro, agora);
      break;
    default:
      Fim(quadro, agora);
      break;
  }
}

void ImpressoraEmulada::Consulta(std::span<const std::uint8_t> quadro, double agora) {
  if (quadro[1] == ConsultaModelo[1]) {
    QuadroRegistrado p = Novo(TipoQuadro::ConsultaModelo, quadro, agora);
    p.numero = ++consultasModelo_;
    const Resposta* roteiro = config_.roteiro.Procura(Momento::Modelo, p.numero);
    Responde(
        roteiro ? *roteiro : Resposta::Dados({config_.etiqueta.begin(), config_.etiqueta.end()}),
        config_.roteiro.FormaDe(Momento::Modelo, p.numero), HoraResposta(agora), p);
    registro_.Acrescenta(p);
  } else if (quadro[1] == ConsultaVersao[1]) {
    QuadroRegistrado p = Novo(TipoQuadro::ConsultaVersao, quadro, agora);
    p.numero = ++consultasVersao_;
    const Resposta* roteiro = config_.roteiro.Procura(Momento::Versao, p.numero);
    const Forma forma = config_.roteiro.FormaDe(Momento::Versao, p.numero);
    if (roteiro) {
      Responde(*roteiro, forma, HoraResposta(agora), p);
    } else {
      const std::string& versao =
          atualizado_ && config_.versaoDepois ? *config_.versaoDepois : config_.versao;
      const std::string& data =
          atualizado_ && config_.dataDepois ? *config_.dataDepois : config_.data;
      const std::string texto = ":" + versao + " - " + data;
      Responde(Resposta::Dados({texto.begin(), texto.end()}), forma, HoraResposta(agora), p);
    }
    registro_.Acrescenta(p);
  } else {
    // An escape the printer has no command for: it says nothing.
    registro_.Acrescenta(Novo(TipoQuadro::Desconhecido, quadro, agora));
  }
  // A printer identified by a program that stays up (a window) shows in the log soon after, not
  // only when the emulator ends. Queries are few: the writes they ask for cost nothing.
  Agenda({Ato::Tipo::GravaRegistro, agora, {}});
}

void ImpressoraEmulada::Entrada(std::span<const std::uint8_t> quadro, double agora) {
  QuadroRegistrado p = Novo(TipoQuadro::Entrada, quadro, agora);
  p.ok = EntradaIntegra(quadro);
  p.inicioCerto = std::equal(std::begin(InicioEntrada), std::end(InicioEntrada), quadro.begin());
  const std::string& data = atualizado_ && config_.dataDepois ? *config_.dataDepois : config_.data;
  p.dataCerta =
      data.size() == TamDataImpr && std::memcmp(data.data(), &quadro[3], TamDataImpr) == 0;
  if (!p.ok) Erro("entry: XOR byte wrong");
  if (!p.dataCerta) Erro("entry: date field is not the one this printer reports");
  if (!p.inicioCerto) Erro("entry: does not start 1c 4d c7");

  const Resposta* roteiro = config_.roteiro.Procura(Momento::Entrada);
  const double respondida = HoraResposta(agora);
  Responde(roteiro ? *roteiro
           : p.ok  ? Resposta::Ack()
                   : Resposta::Nak(0x04),
           config_.roteiro.FormaDe(Momento::Entrada), respondida, p);
  registro_.Acrescenta(p);

  // Scripted silence here is a printer that gave no sign at all, the ready text included. Whatever
  // it answered, it is now waiting for an image.
  const bool calada = roteiro && roteiro->tipo == Resposta::Tipo::Silencio;
  modoAtualizacao_ = true;
  totalBlocos_ = 0;
  recebido_.clear();
  quantosRecebidos_ = 0;
  somaBloco_.clear();
  imagem_.clear();
  PublicaEstado();
  const Resposta* pronto = config_.roteiro.Procura(Momento::Pronto);
  const Resposta padrao = Resposta::Dados({TextoPronto.begin(), TextoPronto.end()});
  QuadroRegistrado semRegistro;
  if (calada) return;
  Responde(pronto ? *pronto : padrao, config_.roteiro.FormaDe(Momento::Pronto),
           respondida + config_.atrasoPronto, semRegistro);
}

void ImpressoraEmulada::Cabecalho(std::span<const std::uint8_t> quadro, double agora) {
  QuadroRegistrado p = Novo(TipoQuadro::Cabecalho, quadro, agora);
  p.numero = ++escritasCabecalho_;
  p.indice = Numero16(quadro, 1);
  p.soma = Numero16(quadro, 3);
  if (!modoAtualizacao_) Erro("header outside update mode");
  const Resposta* roteiro = config_.roteiro.Procura(Momento::Cabecalho, p.numero);
  Responde(roteiro ? *roteiro : Resposta::Ack(),
           config_.roteiro.FormaDe(Momento::Cabecalho, p.numero), HoraResposta(agora), p);

  totalBlocos_ = p.indice;
  somaEsperada_ = static_cast<std::uint16_t>(p.soma);
  recebido_.assign(static_cast<std::size_t>(totalBlocos_), false);
  quantosRecebidos_ = 0;
  somaBloco_.assign(static_cast<std::size_t>(totalBlocos_), 0);
  imagem_.clear();
  proximoA_ = proximoB_ = 0;
  registro_.Acrescenta(p);
  PublicaEstado();
}

void ImpressoraEmulada::Bloco(std::span<const std::uint8_t> quadro, double agora) {
  QuadroRegistrado p = Novo(TipoQuadro::Bloco, quadro, agora);
  const long indice = Numero16(quadro, 1);
  p.indice = indice;
  // An index is two bytes of the packet: the count fits whatever the updater sends.
  if (escritasBloco_.size() <= static_cast<std::size_t>(indice))
    escritasBloco_.resize(static_cast<std::size_t>(indice) + 1, 0);
  p.numero = ++escritasBloco_[static_cast<std::size_t>(indice)];
  p.ok = BlocoIntegro(quadro);
  const bool cabe = indice < totalBlocos_;

  // Named only when something is wrong: a healthy transfer writes hundreds of blocks.
  const auto nome = [&] {
    return "block " + std::to_string(indice) + " writing " + std::to_string(p.numero) + ": ";
  };
  if (!modoAtualizacao_) Erro(nome() + "outside update mode");
  if (!cabe)
    Erro(nome() + "index not below the header's " + std::to_string(totalBlocos_) + " blocks");
  if (!p.ok) Erro(nome() + "check byte wrong");
  if (cabe && indice != proximoA_ && indice != proximoB_)
    Erro(nome() + "out of order, expected " + std::to_string(proximoA_) +
         (proximoB_ != proximoA_ ? " or " + std::to_string(proximoB_) : ""));

  const Resposta* roteiro = config_.roteiro.Procura(Momento::Bloco, indice, p.numero);
  const Resposta resposta = roteiro        ? *roteiro
                            : cabe && p.ok ? Resposta::Ack()
                                           : Resposta::Nak(0x01);
  Responde(resposta, config_.roteiro.FormaDe(Momento::Bloco, indice, p.numero), HoraResposta(agora),
           p);
  registro_.Acrescenta(p);

  const bool aceito = resposta.tipo == Resposta::Tipo::Bytes && EhAck(resposta.bytes);
  const bool reinicio = resposta.tipo == Resposta::Tipo::Bytes && resposta.bytes.size() >= 2 &&
                        resposta.bytes[0] == 0x15 && resposta.bytes[1] == 0x03;
  if (aceito && cabe) {
    const auto i = static_cast<std::size_t>(indice);
    const auto dados = quadro.subspan(3, TamBloco);
    if (!recebido_[i]) ++quantosRecebidos_;
    recebido_[i] = true;
    somaBloco_[i] = SomaDoBloco(dados);
    if (config_.guardaImagem) {
      // Grown as blocks come rather than sized by the header, which garbage can make 64 MiB.
      if (imagem_.size() < (i + 1) * TamBloco) imagem_.resize((i + 1) * TamBloco, 0);
      std::copy_n(dados.data(), dados.size(), imagem_.data() + i * TamBloco);
    }
  }
  if (aceito) {
    proximoA_ = proximoB_ = indice + 1;
  } else if (reinicio) {
    // The printer throws away what it has and wants the image again from block 0.
    std::fill(recebido_.begin(), recebido_.end(), false);
    quantosRecebidos_ = 0;
    proximoA_ = proximoB_ = 0;
  } else {
    // Asked again, or left without an answer: the same block or, at a pinch, the next.
    proximoA_ = indice;
    proximoB_ = indice + 1;
  }
  PublicaEstado();
}

bool ImpressoraEmulada::ImagemCompleta() const {
  return totalBlocos_ > 0 && quantosRecebidos_ == totalBlocos_;
}

void ImpressoraEmulada::Fim(std::span<const std::uint8_t> quadro, double agora) {
  QuadroRegistrado p = Novo(TipoQuadro::Fim, quadro, agora);
  if (quadro[1] != 0 || quadro[2] != 0) Erro("end packet is not 03 00 00");
  if (!modoAtualizacao_) Erro("end outside update mode");
  unsigned soma = 0;
  for (const std::uint16_t s : somaBloco_) soma = (soma + s) & 0xFFFF;
  p.soma = soma;
  p.imagemCompleta = ImagemCompleta();
  p.somaCerta = soma == somaEsperada_;
  if (!p.imagemCompleta) Erro("end: image incomplete");
  if (p.imagemCompleta && !p.somaCerta) Erro("end: image sum differs from the header's");

  const Resposta* roteiro = config_.roteiro.Procura(Momento::Fim);
  const Resposta resposta = roteiro                           ? *roteiro
                            : p.imagemCompleta && p.somaCerta ? Resposta::Ack()
                                                              : Resposta::Nak(0x04);
  p.ok = p.imagemCompleta && p.somaCerta && resposta.tipo == Resposta::Tipo::Bytes &&
         EhAck(resposta.bytes);
  modoAtualizacao_ = false;
  atualizacaoOk_ = p.ok;
  if (p.ok) atualizado_ = true;
  PublicaEstado();

  // Image and log reach the disk before the peer can see the answer and go looking for them.
  if (p.ok && config_.guardaImagem) {
    imagem_.resize(static_cast<std::size_t>(totalBlocos_) * TamBloco, 0);
    Agenda({Ato::Tipo::GravaImagem, agora, {}});
  }
  Agenda({Ato::Tipo::GravaRegistro, agora, {}});
  // Its answer has been handed over once its last piece has.
  const double quando =
      Responde(resposta, config_.roteiro.FormaDe(Momento::Fim), HoraResposta(agora), p);
  registro_.Acrescenta(p);
  Agenda({Ato::Tipo::FimAtendido, quando, {}});
  if (atualizacaoOk_) Agenda({Ato::Tipo::Reinicia, quando + config_.pausaReinicio, {}});
}

}  // namespace zq417::sim
