// zq417-updater: the updater's window.
#include "Aplicacao.h"
#include "PedidosDeEncerramento.h"
#include "TfmMain.h"

int main(int argc, char** argv) {
  using namespace zq417;
  // The application object owns the default error box, so nothing can be reported without it.
  qt::Aplicacao aplicacao(argc, argv);
  try {
    qt::TfmMain janela(AmbienteJanela{}, aplicacao.Caixas());
    qt::PedidosDeEncerramento pedidos;
    QObject::connect(&pedidos, &qt::PedidosDeEncerramento::Pedido, &janela,
                     &qt::TfmMain::EncerramentoPedido);
    janela.show();
    aplicacao.exec();
  } catch (...) {
    // An error out of start-up or out of the message loop: reported, and the program ends.
    qt::ReportaErro(aplicacao.Caixas(), std::current_exception());
  }
  return 0;
}
