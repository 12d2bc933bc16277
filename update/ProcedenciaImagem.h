// Where an image sent to a printer came from, as the command line's reports and the history of
// updates tell it.
#pragma once

#include <cstdint>
#include <string>

namespace zq417 {

struct ProcedenciaImagem {
  // "embedded" (built into the program), "kit" (a signed kit), "folder" (a firmware folder, in a
  // development build)
  std::string fonte;
  std::string pasta;   // the folder its file was read from; empty when built in
  std::string versao;  // as the catalogue gives it: "03.20.00"
  std::string data;    // "04/10/2017"
  std::string sha256;  // of the image's bytes, 64 lowercase hex digits
  // From a kit: its folder and its sequence.
  std::string kit;
  std::int64_t sequencia = 0;
};

}  // namespace zq417
