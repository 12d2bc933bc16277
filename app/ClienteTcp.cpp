/*
 * Makes one connection at a time: any earlier one is dropped first, and Connect is raised only
 * once the new one is held.
 */
#include "ClienteTcp.h"

#include "Tempos.h"

namespace zq417::app {

void ClienteTcp::Open() {
  Close();
  std::string motivo;
  conexao_ = ConectaTcp(Address.toStdString(), Port, tempos::LimiteConexaoRede,
                        tempos::LimiteRecepcaoRede, &motivo);
  if (!conexao_) throw ErroConexao(motivo);
  emit Connect();
}

void ClienteTcp::Close() {
  conexao_.reset();
}

}  // namespace zq417::app
