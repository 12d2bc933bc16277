// The emulator's event loop on POSIX: poll() over descriptors.
#pragma once

#include <poll.h>

namespace zq417::sim {

using Sondado = pollfd;  // a descriptor and the events to wait for, as poll() takes them
using Soquete = int;
inline constexpr Soquete SemSoquete = -1;

}  // namespace zq417::sim
