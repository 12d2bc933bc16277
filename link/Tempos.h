// Every pause, time-out and retry bound of the updater, in one place.
// The printer is paced by fixed pauses of the calling thread; changing any of these changes what
// the printer sees on the wire.
#pragma once

#include <chrono>

namespace zq417::tempos {

using std::chrono::milliseconds;

// --- Serial line -------------------------------------------------------------------------------
// One read of up to 64 bytes ends when bytes are there or when this long has passed with none.
// A reply ends at the first read that brings nothing.
inline constexpr milliseconds LeituraSerial{30};
// A write of n bytes gives up after EscritaSerialFixa + n * EscritaSerialPorByte.
inline constexpr milliseconds EscritaSerialFixa{100};
inline constexpr milliseconds EscritaSerialPorByte{2};

// --- Network -----------------------------------------------------------------------------------
// One receive waits at most this long for its first byte; running out counts as a failed receive.
// The serial side gives a printer about 1.5 s to answer a block (five empty reads of 50 + 250 +
// 30 ms), so the network side gives it a little more in its single read.
inline constexpr milliseconds LimiteRecepcaoRede{2000};
// How long a connection attempt to a printer may take before it is given up.
inline constexpr milliseconds LimiteConexaoRede{5000};

// --- Identification ----------------------------------------------------------------------------
// The detection body's pause between the purge and the first model query.
inline constexpr milliseconds PausaAntesIdentificacao{200};
// After each model or version query, before its reply is read.
inline constexpr milliseconds PausaConsulta{100};

}  // namespace zq417::tempos
