// Whole numbers typed by the user.
#pragma once

#include <QString>
#include <stdexcept>

namespace zq417::app {

// A text that is not a whole number. Its message is what the user reads in the default error box.
class ErroConversao : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole number that `texto` spells: an optional sign and decimal digits, blanks around them
// allowed, within the range of a 32-bit int. Throws ErroConversao otherwise.
int StrToInt(const QString& texto);

}  // namespace zq417::app
