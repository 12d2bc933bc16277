#!/usr/bin/env bash
# What carrying the firmware images costs: the programs' sizes without and with the three images
# built in (stripped, as the packages ship them), and the Qt window's start, from the process's
# start until its window is mapped on an X display of its own, without and with them. The images
# are stand-ins, built into bench folders of their own that never ship. Asserts nothing.
#   bench/kit.sh [runs]   (default 15 starts of each window, alternating)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/comum.sh
zq417_instala_dependencias "${ZQ417_PACOTES_WINDOWS[@]}"
rodadas=${1:-15}

tmp=$(mktemp -d /tmp/zq417-kit.XXXXXX)
trap 'zq417_encerra_tela; rm -rf "$tmp"' EXIT

zq417_compila build-bench -DCMAKE_BUILD_TYPE=Release -DZQ417_TESTS=OFF -DZQ417_FIRMWARE= >/dev/null
build-bench/bin/zq417-standin "$tmp/imagens" >/dev/null
zq417_compila build-bench-kit -DCMAKE_BUILD_TYPE=Release -DZQ417_TESTS=OFF \
  -DZQ417_FIRMWARE="$tmp/imagens" >/dev/null
for pasta in build-bench-windows build-bench-windows-kit; do
  imagens=""
  [ "$pasta" = build-bench-windows-kit ] && imagens=$tmp/imagens
  zq417_para_ninja "$pasta"
  cmake -S . -B "$pasta" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DZQ417_TESTS=OFF -DZQ417_FIRMWARE="$imagens" --no-warn-unused-cli >/dev/null
  cmake --build "$pasta" -j"$(nproc)" --target zq417 zq417-updater >/dev/null
done

# Stripped sizes, in bytes.
tamanho() {
  local strip=$1 programa=$2
  "$strip" -o "$tmp/despido" "$programa"
  stat -c %s "$tmp/despido"
}
printf '%-28s %14s %14s %10s\n' "Programa (sem símbolos)" "Sem imagens" "Com imagens" "Diferença"
for programa in zq417 zq417-updater; do
  sem=$(tamanho strip "build-bench/bin/$programa")
  com=$(tamanho strip "build-bench-kit/bin/$programa")
  printf '%-28s %14d %14d %10d\n' "$programa (Linux)" "$sem" "$com" $((com - sem))
done
for programa in zq417.exe zq417-updater.exe; do
  sem=$(tamanho x86_64-w64-mingw32-strip "build-bench-windows/bin/$programa")
  com=$(tamanho x86_64-w64-mingw32-strip "build-bench-windows-kit/bin/$programa")
  printf '%-28s %14d %14d %10d\n' "$programa (Windows)" "$sem" "$com" $((com - sem))
done

# The window's start: from just before the program is started until xdotool finds its main window
# (titled with the version) mapped, polled as fast as xdotool answers (a few milliseconds). No
# printer port: the window offers the network connection and waits.
zq417_inicia_tela
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$tmp/xdg ZQ417_DEV_DIR=$tmp/sem-portas
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
mkdir -p "$ZQ417_DEV_DIR"
partida() {
  local programa=$1 inicio agora pid
  inicio=${EPOCHREALTIME/[.,]/}
  "$programa" >/dev/null 2>"$tmp/erros.txt" &
  pid=$!
  until xdotool search --onlyvisible --name 'ZQ417 [0-9]' >/dev/null 2>&1; do
    agora=${EPOCHREALTIME/[.,]/}
    if [ $((agora - inicio)) -gt 30000000 ]; then
      kill "$pid" 2>/dev/null || true
      echo "a janela de $programa não apareceu em 30 s: $(cat "$tmp/erros.txt")" >&2
      exit 1
    fi
  done
  agora=${EPOCHREALTIME/[.,]/}
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo $(((agora - inicio) / 1000))
}
mediana() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
partida build-bench/bin/zq417-updater >/dev/null  # the first start warms the caches
: >"$tmp/sem.txt"
: >"$tmp/com.txt"
for _ in $(seq "$rodadas"); do
  partida build-bench/bin/zq417-updater >>"$tmp/sem.txt"
  partida build-bench-kit/bin/zq417-updater >>"$tmp/com.txt"
done
echo
printf '%-34s %12s %12s %12s\n' "Janela até aparecer ($rodadas partidas)" "Mediana (ms)" "Mínimo (ms)" "Máximo (ms)"
for caso in sem com; do
  printf '%-34s %12s %12s %12s\n' "zq417-updater, $caso imagens" "$(mediana <"$tmp/$caso.txt")" \
    "$(sort -n "$tmp/$caso.txt" | head -n1)" "$(sort -n "$tmp/$caso.txt" | tail -n1)"
done
