// Every Linux test program, and every program it starts, keeps the history of updates in the build
// folder (XDG_STATE_HOME), never in the user's own: the tests update emulated printers by the
// hundred. A test that reads the history sets a folder of its own.
#include <cstdlib>

namespace {

const bool estadoNaPastaDeTestes = [] {
  ::setenv("XDG_STATE_HOME", ZQ417_ESTADO_TESTES, 1);
  return true;
}();

}  // namespace
