// Firmware dates, as the printer reports them and as the catalogue gives them: dd/mm/yyyy at the
// start of a text field. Pure: no time zone, no C library clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zq417 {

// Seconds from 1 January 1970 to midnight of the date in the field's first ten characters:
// day in characters 0 and 1, month in 3 and 4, year in 6 to 9, each read as atol reads it (blanks,
// an optional sign, digits up to the first other character; no digits give 0) and stopping at a
// zero byte. Out-of-range values roll over as a calendar does: day 0 is the last day of the month
// before, month 0 is December of the year before, month 13 January of the year after.
// Both dates of a comparison are midnights of the same clock, so any fixed time-zone offset cancels
// out in their difference: dates a day apart are exactly 86400 s apart.
std::int64_t SegundosDaData(std::string_view campo);

// The catalogue's date minus the printer's, in seconds; greater than zero: the image is newer.
float DiferencaEntreDatas(std::string_view dataCatalogo, std::string_view dataImpressora);

}  // namespace zq417
