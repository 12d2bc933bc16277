#!/usr/bin/env bash
# Measures the updater against the protocol's floor, and a fleet of emulated printers on loopback.
# Builds in Release (build-bench/) and prints a table; asserts nothing. Takes a few minutes.
#   bench/bench.sh [max-printers]   (default 1000)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/comum.sh
zq417_instala_dependencias time bc
zq417_compila build-bench -DCMAKE_BUILD_TYPE=Release -DZQ417_TESTS=OFF >/dev/null
bin=build-bench/bin
maximo=${1:-1000}

tmp=$(mktemp -d /tmp/zq417-bench.XXXXXX)
pids=()
trap 'zq417_encerra_wine; zq417_encerra_tela; kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"' EXIT
"$bin/zq417-standin" "$tmp/firmware"
export ZQ417_FIRMWARE_DIR="$tmp/firmware"

# The floors, from the pauses the protocol mandates (milliseconds).
blocos=225
pausas_transferencia=$((100 + 100 + 5000 + 250 + blocos * 50 + 200))
respostas_transferencia=$((1 + 1 + 1 + 1 + blocos + 1))  # version, entry, ready, header, blocks, end
piso_tcp=$pausas_transferencia
piso_pty=$((pausas_transferencia + 30 * respostas_transferencia))  # one empty 30 ms read each
piso_id_tcp=$((200 + 3 * 100))
piso_id_pty=$((piso_id_tcp + 3 * 30))

agora_ms() { date +%s%3N; }

# Starts an emulator in this shell, so the exit trap can stop it, and waits for its printers.
inicia() {
  local saida=$1 quantas=$2
  shift 2
  : >"$saida"  # there before the first look, whatever the emulator's start-up takes
  "$bin/zq417-sim" "$@" >>"$saida" &
  pids+=($!)
  for _ in $(seq 300); do
    [ "$(grep -c 'zq417-sim:' "$saida" 2>/dev/null || true)" -ge "$quantas" ] && break
    sleep 0.1
  done
}
# The loopback addresses an emulator printed, one per line.
enderecos() { sed -n 's/.*listening on \(127\.0\.0\.1:[0-9]*\).*/\1/p' "$1"; }

printf '%-34s %12s %12s %8s %12s\n' "Medida" "Tempo (ms)" "Piso (ms)" "Razão" "Memória"

# Identification.
inicia "$tmp/id-pty.txt" 1 --pty "$tmp/zq4170"
t0=$(agora_ms); "$bin/zq417" identify --serial "$tmp/zq4170" >/dev/null; t1=$(agora_ms)
printf '%-34s %12d %12d %8.2f %12s\n' "identificação, pty" $((t1 - t0)) $piso_id_pty \
  "$(echo "scale=4; ($t1 - $t0) / $piso_id_pty" | bc)" "-"
inicia "$tmp/id-tcp.txt" 1 --tcp 0
endereco=$(enderecos "$tmp/id-tcp.txt")
t0=$(agora_ms); "$bin/zq417" identify --tcp "$endereco" >/dev/null; t1=$(agora_ms)
printf '%-34s %12d %12d %8.2f %12s\n' "identificação, TCP" $((t1 - t0)) $piso_id_tcp \
  "$(echo "scale=4; ($t1 - $t0) / $piso_id_tcp" | bc)" "-"

# One transfer of the 20001 stand-in: the transfer's own duration, as the tool reports it.
duracao_ms() { sed -n 's/.*"duration_s":\([0-9.]*\).*/\1/p' "$1" | head -n1 | awk '{printf "%d", $1 * 1000}'; }
inicia "$tmp/tr-pty.txt" 1 --pty "$tmp/zq4171" --ready-delay 200
"$bin/zq417" update --yes --json --serial "$tmp/zq4171" >"$tmp/tr-pty.json" 2>/dev/null || true
d=$(duracao_ms "$tmp/tr-pty.json")
printf '%-34s %12d %12d %8.2f %12s\n' "transferência 20001, pty" "$d" $piso_pty \
  "$(echo "scale=4; $d / $piso_pty" | bc)" "-"
inicia "$tmp/tr-tcp.txt" 1 --tcp 0 --ready-delay 200
endereco=$(enderecos "$tmp/tr-tcp.txt")
"$bin/zq417" update --yes --json --tcp "$endereco" >"$tmp/tr-tcp.json" 2>/dev/null || true
d=$(duracao_ms "$tmp/tr-tcp.json")
printf '%-34s %12d %12d %8.2f %12s\n' "transferência 20001, TCP" "$d" $piso_tcp \
  "$(echo "scale=4; $d / $piso_tcp" | bc)" "-"

# A printer plugged in while the window is open: from its port's appearance (the link in the device
# folder) to the model query on the line. The floor is the watcher's settling pause (250 ms) and
# identification's pause before its first query (200 ms); the identification itself starts 200 ms
# before the query. Ten times, the printer unplugged in between.
cmake --build build-bench --target zq417-latencia >/dev/null
latencia=build-bench/bin/zq417-latencia
piso_aparece=$((250 + 200))
# Ticks of processor time (user and system) of all of a process's threads, or of its thread named $2.
ticks() {
  local total=0 t
  for t in /proc/"$1"/task/*; do
    [ -n "${2:-}" ] && [ "$(cat "$t/comm")" != "$2" ] && continue
    total=$((total + $(sed 's/.*) //' "$t/stat" | awk '{print $12 + $13}')))
  done
  echo "$total"
}
ociosa=60  # seconds the watcher is left idle
mkdir -p "$tmp/dev" "$tmp/xdg" && chmod 700 "$tmp/xdg"
ZQ417_DEV_DIR="$tmp/dev" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$tmp/xdg" \
  "$bin/zq417-updater" >/dev/null 2>&1 &
pids+=($!)
janela=$!
# Up once its watcher thread is: the watch is on before the window reads the folder.
for _ in $(seq 300); do grep -qx zq417-portas /proc/"$janela"/task/*/comm 2>/dev/null && break; sleep 0.1; done
"$latencia" "$tmp/dev/zq4170" 10 >"$tmp/aparece.txt"
read -r _ mediana _ pior < <(tail -n1 "$tmp/aparece.txt")
printf '%-34s %12d %12d %8.2f %12s\n' "porta que aparece -> consulta" "$mediana" $piso_aparece \
  "$(echo "scale=4; $mediana / $piso_aparece" | bc)" "pior $pior"
# Idle: the window's watcher thread, and a whole `zq417 ports --watch`, over a minute.
ZQ417_DEV_DIR="$tmp/dev" "$bin/zq417" ports --watch >/dev/null 2>&1 &
pids+=($!)
vigia=$!
sleep 1
a0=$(ticks "$janela" zq417-portas); b0=$(ticks "$vigia")
sleep $ociosa
a1=$(ticks "$janela" zq417-portas); b1=$(ticks "$vigia")
printf '%-34s %12s\n' "vigia ociosa, janela (${ociosa} s)" "$((a1 - a0)) ticks"
printf '%-34s %12s\n' "zq417 ports --watch ocioso (${ociosa} s)" "$((b1 - b0)) ticks"
kill "$janela" "$vigia" 2>/dev/null || true

# The same transfers by the Windows updater under Wine: COM9 is the emulator's pseudo-terminal.
zq417_instala_dependencias "${ZQ417_PACOTES_WINDOWS[@]}"
zq417_compila_windows >/dev/null
zq417_variaveis_wine "$tmp/wine"
# The display first: a Wine program started without one leaves the prefix's desktop without it,
# and the window made later could not be created.
zq417_inicia_tela
zq417_prepara_wine
exe=build-windows/bin/zq417.exe
inicia "$tmp/tr-wpty.txt" 1 --pty "$tmp/zq4172" --ready-delay 200
ln -s "$(readlink "$tmp/zq4172")" "$WINEPREFIX/dosdevices/com9"
/usr/lib/wine/wine64 "$exe" update --yes --json --serial COM9 >"$tmp/tr-wpty.json" 2>/dev/null || true
d=$(duracao_ms "$tmp/tr-wpty.json")
printf '%-34s %12d %12d %8.2f %12s\n' "transferência 20001, COM (Wine)" "$d" $piso_pty \
  "$(echo "scale=4; $d / $piso_pty" | bc)" "-"
inicia "$tmp/tr-wtcp.txt" 1 --tcp 0 --ready-delay 200
endereco=$(enderecos "$tmp/tr-wtcp.txt")
/usr/lib/wine/wine64 "$exe" update --yes --json --tcp "$endereco" >"$tmp/tr-wtcp.json" 2>/dev/null || true
d=$(duracao_ms "$tmp/tr-wtcp.json")
printf '%-34s %12d %12d %8.2f %12s\n' "transferência 20001, TCP (Wine)" "$d" $piso_tcp \
  "$(echo "scale=4; $d / $piso_tcp" | bc)" "-"

# The Windows window with no COM port: the printer's value appears in the registry's serial device
# map (after its COM5 link), and is deleted again after each time. Wine's own `reg` command takes a
# good part of the time measured: its median is shown beside.
mapa='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'
/usr/lib/wine/wine64 reg delete "$mapa" /va /f >/dev/null 2>&1
/usr/lib/wine/wine64 build-windows/bin/zq417-updater.exe >/dev/null 2>&1 &
pids+=($!)
janela=$!
# On the screen (a first start in a new prefix takes a while): its watch was armed before.
timeout 120 xdotool search --sync --name '^ATUALIZADOR IMPRESSORAS' >/dev/null || true
sleep 1
"$latencia" "$WINEPREFIX/dosdevices/com5" 10 \
  "/usr/lib/wine/wine64 reg add '$mapa' /v '\\Device\\thcdcacm5' /t REG_SZ /d COM5 /f >/dev/null 2>&1" \
  "/usr/lib/wine/wine64 reg delete '$mapa' /v '\\Device\\thcdcacm5' /f >/dev/null 2>&1" \
  >"$tmp/aparece-wine.txt"
read -r _ mediana _ pior _ comando < <(tail -n1 "$tmp/aparece-wine.txt")
printf '%-34s %12d %12d %8.2f %12s\n' "porta que aparece -> consulta (Wine)" "$mediana" \
  $piso_aparece "$(echo "scale=4; $mediana / $piso_aparece" | bc)" "pior $pior, reg $comando"
kill "$janela" 2>/dev/null || true
/usr/lib/wine/wine64 "$exe" ports --watch >/dev/null 2>&1 &
pids+=($!)
vigia=$!
sleep 3
# This prefix's server: the one started with this prefix in its environment.
servidor=""
for p in $(pgrep -x 'wineserver(64)?' || true); do
  tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && servidor=$p
done
[ -n "$servidor" ] || echo "(servidor do Wine não encontrado)" >&2
a0=$(ticks "$vigia"); s0=$([ -n "$servidor" ] && ticks "$servidor" || echo 0)
sleep $ociosa
a1=$(ticks "$vigia"); s1=$([ -n "$servidor" ] && ticks "$servidor" || echo 0)
printf '%-34s %12s\n' "zq417.exe ports --watch ocioso (${ociosa} s)" \
  "$((a1 - a0)) ticks (wineserver $((s1 - s0)))"
kill "$vigia" 2>/dev/null || true
zq417_encerra_tela
zq417_encerra_wine

# Fleets: every printer updated at once, wall time of the whole run and the tool's peak memory.
for n in 1 10 100 1000; do
  [ "$n" -le "$maximo" ] || break
  alvos="$tmp/alvos-$n.txt"
  inicia "$tmp/frota-$n.txt" "$n" --tcp 0 --count "$n" --ready-delay 200
  enderecos "$tmp/frota-$n.txt" >"$alvos"
  /usr/bin/time -f '%e %M' -o "$tmp/time-$n.txt" \
    "$bin/zq417" update --yes --json --jobs "$n" --targets "$alvos" >"$tmp/frota-$n.json" 2>/dev/null || true
  read -r segundos kib <"$tmp/time-$n.txt"
  ok=$(grep -c '"result":"updated"' "$tmp/frota-$n.json" || true)
  ms=$(echo "$segundos * 1000 / 1" | bc)
  printf '%-34s %12d %12d %8.2f %9d MiB\n' "frota de $n (TCP, $ok atualizadas)" "$ms" $piso_tcp \
    "$(echo "scale=4; $ms / $piso_tcp" | bc)" $((kib / 1024))
  kill "${pids[-1]}" 2>/dev/null || true
done
echo "(ticks: 1/$(getconf CLK_TCK) s de processador)"
echo
echo "Máquina: $(nproc) núcleos, $(awk '/MemTotal/ {printf "%d GiB", $2 / 1048576}' /proc/meminfo), $(uname -sr)"
