/*
 * Prepares the console, then passes main's arguments unchanged to Principal.
 */
#include "PontoDeEntrada.h"
#include "Sistema.h"

int main(int argc, char** argv) {
  zq417::PreparaConsole();
  return Principal(argc, argv);
}
