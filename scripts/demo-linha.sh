#!/usr/bin/env bash
# The demonstration without a display: the command line against emulated printers (ZQ417 L,
# firmware 03.10.00 of 01/02/2016) with stand-in firmware images (not firmware).
#   scripts/demo-linha.sh [BIN]   BIN: the folder of the built programs (default build/bin)
set -euo pipefail
bin=${1:-build/bin}

demo=$(mktemp -d /tmp/zq417-demo.XXXXXX)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$demo"' EXIT
"$bin/zq417-standin" "$demo/firmware"
export ZQ417_FIRMWARE_DIR="$demo/firmware"

# Waits for an emulator's first lines and prints its loopback addresses, one per line.
enderecos() {
  local saida=$1 quantas=$2
  for _ in $(seq 100); do
    [ "$(grep -c 'listening on' "$saida" 2>/dev/null || true)" -ge "$quantas" ] && break
    sleep 0.1
  done
  sed -n 's/.*listening on \(127\.0\.0\.1:[0-9]*\).*/\1/p' "$saida"
}

echo "== impressora emulada num pseudo-terminal"
"$bin/zq417-sim" --pty "$demo/zq4170" >"$demo/sim-pty.txt" &
pids+=($!)
for _ in $(seq 50); do [ -e "$demo/zq4170" ] && break; sleep 0.1; done
echo "\$ zq417 identify --serial $demo/zq4170"
"$bin/zq417" identify --serial "$demo/zq4170"

echo
echo "== três impressoras emuladas em TCP (127.0.0.1), atualizadas ao mesmo tempo"
"$bin/zq417-sim" --tcp 0 --count 3 --after-version 03.20.00 --after-date "04/10/2017 00:00:00" \
  >"$demo/sim-tcp.txt" &
pids+=($!)
alvos=()
while read -r e; do alvos+=(--tcp "$e"); done < <(enderecos "$demo/sim-tcp.txt" 3)
echo "\$ zq417 identify ${alvos[*]:0:2} --json"
"$bin/zq417" identify "${alvos[@]:0:2}" --json
echo "\$ zq417 update --yes --verify ${alvos[*]}"
set +e
"$bin/zq417" update --yes --verify "${alvos[@]}"
codigo=$?
set -e
echo "(código de saída: $codigo)"
