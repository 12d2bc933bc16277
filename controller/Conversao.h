// Whole numbers typed by the user.
#pragma once

#include <optional>
#include <string_view>

namespace zq417 {

// The whole number that `texto` spells: an optional sign and decimal digits, blanks around them
// allowed, within the range of a 32-bit int. Nothing otherwise.
std::optional<int> StrToInt(std::string_view texto);

}  // namespace zq417
