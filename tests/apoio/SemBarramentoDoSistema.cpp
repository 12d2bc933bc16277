// Every Linux test program, and every program it starts, sees no system bus: an update takes the
// logind lock over the bus DBUS_SYSTEM_BUS_ADDRESS names, and a test never reaches the machine's
// own. A test of the lock starts a bus of its own and names it.
#include <cstdlib>

namespace {

const bool semBarramento = [] {
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zq417-testes/system_bus_socket", 1);
  return true;
}();

}  // namespace
