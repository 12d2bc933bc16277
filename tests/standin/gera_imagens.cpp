// zq417-standin PASTA: writes stand-in images (20001.bin, 20002.bin, 20003.bin) for tests and the
// demo. They match the catalogue's figures but are not firmware.
#include <cstdio>
#include <exception>

#include "ImagensSubstitutas.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: %s PASTA\n", argv[0]);
    return 2;
  }
  try {
    zq417::teste::GravaImagensSubstitutas(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
