#!/usr/bin/env bash
# Shows the updater's window against an emulated printer (ZQ417 L, firmware 03.10.00 of
# 01/02/2016), with stand-in firmware images (not firmware).
#   scripts/demo-janela.sh [BIN]        the printer on a pseudo-terminal, which the window lists as zq4170
#   scripts/demo-janela.sh [BIN] rede   the printer on 127.0.0.1 and no serial port: type the address and
#                            the port printed here, then "Conectar"
# BIN is the folder of the built programs (default: build/bin). Needs a display.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$raiz/build/bin}
modo=${2:-serial}

demo=$(mktemp -d /tmp/zq417-janela.XXXXXX)
sim=""
trap '[ -n "$sim" ] && kill "$sim" 2>/dev/null; wait 2>/dev/null; rm -rf "$demo"' EXIT

"$bin/zq417-standin" "$demo/firmware" >/dev/null
export ZQ417_FIRMWARE_DIR="$demo/firmware"
# The window lists its serial ports from here, never from the machine's own /dev.
mkdir "$demo/dev"
export ZQ417_DEV_DIR="$demo/dev"

if [ "$modo" = rede ]; then
  "$bin/zq417-sim" --tcp 0 >"$demo/sim.txt" &
  sim=$!
  porta=""
  for _ in $(seq 50); do
    porta=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$demo/sim.txt" | head -n1)
    [ -n "$porta" ] && break
    sleep 0.1
  done
  echo "impressora emulada em 127.0.0.1, porta $porta"
else
  "$bin/zq417-sim" --pty "$demo/dev/zq4170" >"$demo/sim.txt" &
  sim=$!
  for _ in $(seq 50); do [ -e "$demo/dev/zq4170" ] && break; sleep 0.1; done
  echo "impressora emulada na porta zq4170 ($(readlink "$demo/dev/zq4170"))"
fi

"$bin/zq417-updater"
