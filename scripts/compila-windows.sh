#!/usr/bin/env bash
# Builds the Windows programs with MinGW-w64: zq417.exe, zq417-sim.exe (TCP only) and the Windows
# tests, statically linked, into build-windows/bin. Installs what it needs with apt-get.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/comum.sh
zq417_instala_dependencias "${ZQ417_PACOTES_WINDOWS[@]}"
zq417_compila_windows
echo "Programas do Windows em build-windows/bin/"
