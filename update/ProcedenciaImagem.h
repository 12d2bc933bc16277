// Where an image sent to a printer came from, as the command line's reports and the history of
// updates tell it.
#pragma once

#include <string>

namespace zq417 {

struct ProcedenciaImagem {
  std::string fonte;   // "embedded" (built into the program), "folder" (a firmware folder)
  std::string pasta;   // the folder it was read from; empty when built in
  std::string versao;  // as the catalogue gives it: "03.20.00"
  std::string data;    // "04/10/2017"
  std::string sha256;  // of the image's bytes, 64 lowercase hex digits
};

}  // namespace zq417
