// Firmware dates as the calendar counts them, and the difference that decides an update.
#include <gtest/gtest.h>

#include "protocol/Datas.h"

namespace zq417 {
namespace {

// Dates as the calendar counts them: the first ten characters, each field read as atol reads it,
// and values out of range rolled over into the next or previous month and year.
TEST(Datas, SegundosEDiferencas) {
  using namespace std::string_view_literals;
  constexpr std::int64_t Dia = 86400;
  const struct {
    std::string_view campo;
    std::int64_t dias;  // since 1 January 1970
  } casos[] = {
      {"01/01/1970", 0},
      {"04/10/2017 10:20:30", 17443},  // the catalogue's date; the time is not read
      {"29/02/2016", 16860},           // a leap day
      {"01/03/2016", 16861},
      {"31/12/1969", -1},
      {"00/01/2017", 17166},   // day 0: 31 December 2016
      {"01/13/2016", 17167},   // month 13: January 2017
      {"01/00/2017", 17136},   // month 0: December 2016
      {" 4/ 9/2017", 17413},   // blanks before a field's digits
      {"04/10/201", -645838},  // the year 201
      {"04/10/2017\0"sv, 17443},
      {"04/1\0/2017"sv, 17170},  // a zero ends the month field: 4 January 2017
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.campo));
    EXPECT_EQ(SegundosDaData(c.campo), c.dias * Dia);
  }
  // Only the difference reaches the user, and days apart are exactly 86400 s apart.
  EXPECT_EQ(DiferencaEntreDatas("04/10/2017", "03/10/2017 23:59:59"), 86400.0F);
  EXPECT_EQ(DiferencaEntreDatas("04/10/2017", "05/10/2017"), -86400.0F);
  EXPECT_EQ(DiferencaEntreDatas("04/10/2017", "04/10/2017 12:00:00"), 0.0F);
  // A field without digits is a day in the year 0: any real image is newer.
  EXPECT_GT(DiferencaEntreDatas("04/10/2017", "                   "), 0.0F);
  EXPECT_GT(DiferencaEntreDatas("04/10/2017", "ab/cd/efgh"), 0.0F);
}

}  // namespace
}  // namespace zq417
