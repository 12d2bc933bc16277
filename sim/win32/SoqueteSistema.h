// The emulator's event loop on Windows: WSAPoll() over sockets.
#pragma once

#include <winsock2.h>

namespace zq417::sim {

using Sondado = WSAPOLLFD;  // a socket and the events to wait for, as poll() takes them
using Soquete = SOCKET;
inline const Soquete SemSoquete = INVALID_SOCKET;

}  // namespace zq417::sim
