// Every Linux test program, and every program it starts, keeps apart from the user's own machine:
// - the history of updates goes to the build folder (XDG_STATE_HOME), never the user's own: the
//   tests update emulated printers by the hundred. A test that reads the history sets a folder of
//   its own;
// - no system bus: an update takes the logind lock over the bus DBUS_SYSTEM_BUS_ADDRESS names, and
//   a test never reaches the machine's own. A test of the lock starts a bus of its own and names
//   it.
#include <cstdlib>

namespace {

const bool ambienteDosTestes = [] {
  ::setenv("XDG_STATE_HOME", ZQ417_ESTADO_TESTES, 1);
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zq417-testes/system_bus_socket", 1);
  return true;
}();

}  // namespace
