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

// --- Firmware transfer -------------------------------------------------------------------------
// After the version re-check and after the update entry packet, before the reply is read.
inline constexpr milliseconds PausaConsultaTransferencia{100};
// The printer erases its flash after the entry packet: the first look for the ready text waits.
inline constexpr milliseconds PausaAntesPronto{5000};
// Between two reads that did not bring the ready text.
inline constexpr milliseconds PausaEntreLeiturasPronto{50};
// The wait for the ready text gives up after this long: far beyond any healthy printer's erase.
inline constexpr milliseconds EsperaProntoMaxima{60000};
// After every writing of the header, and after a header reply 15 02 before writing it again.
inline constexpr milliseconds PausaCabecalho{250};
// Before every read of a block reply, and after a read that brought nothing.
inline constexpr milliseconds PausaAntesLeituraBloco{50};
inline constexpr milliseconds PausaLeituraVaziaBloco{250};
// Block replies: 15 01, then 15 02 and 15 05, then 15 03 (restart from block 0).
inline constexpr milliseconds PausaReenvio01{200};
inline constexpr milliseconds PausaReenvio02e05{100};
inline constexpr milliseconds PausaReinicio{5000};
// After writing the end packet, before its reply is read.
inline constexpr milliseconds PausaFim{200};

// Reads of one block reply that may bring nothing before the printer counts as silent (serial;
// on the network the first empty read is final).
inline constexpr int LeiturasPorBloco = 5;
// Bounds a healthy printer never meets; reaching one ends the transfer with its own message.
inline constexpr int MaxEscritasCabecalho = 20;  // header writings asked for by 15 02
inline constexpr int MaxReenviosBloco = 50;      // resends of one block (15 01, 15 02, 15 05)
inline constexpr int MaxReinicios = 10;          // restarts from block 0 (15 03) in one transfer

// --- After an update (command line --verify) --------------------------------------------------
// The printer restarts with its new firmware: it is looked for again until this much has passed,
// once every PausaEntreProcurasVolta.
inline constexpr milliseconds EsperaVoltaMaxima{60000};
inline constexpr milliseconds PausaEntreProcurasVolta{1000};

}  // namespace zq417::tempos
