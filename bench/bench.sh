#!/usr/bin/env bash
# Measures the updater against the protocol's floor, and fleets of emulated printers on loopback
# TCP against one printer's time on the same machine. Builds in Release (build-bench/) and prints
# tables; asserts nothing. At the default sizes, with --antes, it takes the best part of an hour.
#   bench/bench.sh [--frotas "1 100 1000 4000 10000"] [--antes COMMIT|PASTA] [--so-frotas]
#     --frotas     fleet sizes; one printer's run is always measured too, as the reference
#     --antes      the same fleets with another version, each size right before this one's, so
#                  the table compares them on the same machine in the same state: a commit, built
#                  in a worktree of its own (build-bench-antes/, removed afterwards), or the folder
#                  of a build of it (its bin/ holds zq417 and zq417-sim)
#     --so-frotas  only the fleets: no identification, single transfers or Wine
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/comum.sh
export LC_NUMERIC=C  # printf and bc agree on the decimal point

frotas="1 100 1000 4000 10000"
antes=""
so_frotas=0
while [ $# -gt 0 ]; do
  case $1 in
    --frotas) frotas=$2; shift 2 ;;
    --antes) antes=$2; shift 2 ;;
    --so-frotas) so_frotas=1; shift ;;
    *) echo "uso: bench/bench.sh [--frotas \"1 100 ...\"] [--antes COMMIT|PASTA] [--so-frotas]" >&2
       exit 64 ;;
  esac
done

zq417_instala_dependencias time bc
lancador=()
command -v ccache >/dev/null && lancador=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# compila FONTE PASTA: the programs the bench runs, in Release.
compila() {
  zq417_para_ninja "$2"
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DZQ417_TESTS=OFF "${lancador[@]}" >/dev/null
  cmake --build "$2" -j"$(nproc)" --target zq417 zq417-sim zq417-standin >/dev/null
}
compila . build-bench
bin=build-bench/bin
versao=$(git rev-parse --short HEAD)$(git diff --quiet HEAD -- . 2>/dev/null || echo +)

tmp=$(mktemp -d /tmp/zq417-bench.XXXXXX)
pids=()
fonte_antes=""
encerra() {
  zq417_encerra_wine
  zq417_encerra_tela
  [ ${#pids[@]} -gt 0 ] && kill "${pids[@]}" 2>/dev/null
  wait 2>/dev/null
  [ -n "$fonte_antes" ] && git worktree remove --force "$fonte_antes" 2>/dev/null
  rm -rf "$tmp"
}
trap encerra EXIT

bin_antes=""
if [ -n "$antes" ]; then
  if [ -x "$antes/bin/zq417" ] && [ -x "$antes/bin/zq417-sim" ]; then
    bin_antes=$antes/bin
    versao_antes=$(basename "$antes")
  else
    versao_antes=$(git rev-parse --short "$antes^{commit}")
    fonte_antes=$PWD/build-bench-antes
    git worktree remove --force "$fonte_antes" 2>/dev/null || rm -rf "$fonte_antes"
    git worktree add --detach "$fonte_antes" "$antes" >/dev/null 2>&1
    echo "== compilando $versao_antes em $fonte_antes" >&2
    compila "$fonte_antes" "$fonte_antes/build-bench"
    bin_antes=$fonte_antes/build-bench/bin
  fi
fi

"$bin/zq417-standin" "$tmp/firmware" >/dev/null
export ZQ417_FIRMWARE_DIR="$tmp/firmware"

# The floors, from the pauses the protocol mandates (milliseconds).
blocos=225
pausas_transferencia=$((100 + 100 + 5000 + 250 + blocos * 50 + 200))
respostas_transferencia=$((1 + 1 + 1 + 1 + blocos + 1))  # version, entry, ready, header, blocks, end
piso_tcp=$pausas_transferencia
piso_pty=$((pausas_transferencia + 30 * respostas_transferencia))  # one empty 30 ms read each
piso_id_tcp=$((200 + 3 * 100))
piso_id_pty=$((piso_id_tcp + 3 * 30))
# In the largest fleets one printer in a hundred falls silent at this block: over the network its
# transfer must end at its first read that brings nothing, after the block's pause, the read's own
# bound (2 s in versions that read a network reply as one receive, 8 s in those that wait for a
# late reply) and the pause after an empty read. The floor below leaves the read's bound out, as it
# depends on the version measured.
bloco_silencio=112
piso_silencio=$((100 + 100 + 5000 + 250 + (bloco_silencio + 1) * 50 + 250))
frota_com_silencio=10000
# Printers per emulator process: a listening socket and a connection each, far under the
# descriptor limit (ulimit -Hn).
por_emulador=2500

agora_ms() { date +%s%3N; }
razao() { echo "scale=4; $1 / $2" | bc | awk '{printf "%.2f", $1}'; }

# inicia PROGRAMA SAIDA QUANTAS ARGS...: starts an emulator in this shell, so the exit trap can
# stop it, and waits for its printers.
inicia() {
  local programa=$1 saida=$2 quantas=$3
  shift 3
  : >"$saida"  # there before the first look, whatever the emulator's start-up takes
  "$programa" "$@" >>"$saida" &
  pids+=($!)
  for _ in $(seq 600); do
    [ "$(grep -c 'zq417-sim:' "$saida" 2>/dev/null || true)" -ge "$quantas" ] && return 0
    sleep 0.1
  done
  echo "o emulador não anunciou $quantas impressoras: $saida" >&2
  return 1
}
# The loopback addresses emulators printed, one per line.
enderecos() { sed -n 's/.*listening on \(127\.0\.0\.1:[0-9]*\).*/\1/p' "$@"; }

if [ $so_frotas -eq 0 ]; then
  printf '%-34s %12s %12s %8s\n' "Medida" "Tempo (ms)" "Piso (ms)" "Razão"
  # linha MEDIDA TEMPO PISO [NOTA]
  linha() { printf '%-34s %12d %12d %8s  %s\n' "$1" "$2" "$3" "$(razao "$2" "$3")" "${4:-}"; }
  # The window and the latency probe, which only this part uses.
  cmake --build build-bench -j"$(nproc)" --target zq417-updater zq417-latencia >/dev/null
  latencia=build-bench/bin/zq417-latencia
  # Ticks of processor time (user and system) of all of a process's threads, or of its thread
  # named $2.
  ticks() {
    local total=0 t
    for t in /proc/"$1"/task/*; do
      [ -n "${2:-}" ] && [ "$(cat "$t/comm")" != "$2" ] && continue
      total=$((total + $(sed 's/.*) //' "$t/stat" | awk '{print $12 + $13}')))
    done
    echo "$total"
  }
  ociosa=60  # seconds a watcher is left idle

  # Identification.
  inicia "$bin/zq417-sim" "$tmp/id-pty.txt" 1 --pty "$tmp/zq4170"
  t0=$(agora_ms); "$bin/zq417" identify --serial "$tmp/zq4170" >/dev/null; t1=$(agora_ms)
  linha "identificação, pty" $((t1 - t0)) $piso_id_pty
  inicia "$bin/zq417-sim" "$tmp/id-tcp.txt" 1 --tcp 0
  endereco=$(enderecos "$tmp/id-tcp.txt")
  t0=$(agora_ms); "$bin/zq417" identify --tcp "$endereco" >/dev/null; t1=$(agora_ms)
  linha "identificação, TCP" $((t1 - t0)) $piso_id_tcp

  # One transfer of the 20001 stand-in: the transfer's own duration, as the tool reports it.
  duracao_ms() { sed -n 's/.*"duration_s":\([0-9.]*\).*/\1/p' "$1" | head -n1 | awk '{printf "%d", $1 * 1000}'; }
  inicia "$bin/zq417-sim" "$tmp/tr-pty.txt" 1 --pty "$tmp/zq4171" --ready-delay 200
  "$bin/zq417" update --yes --json --serial "$tmp/zq4171" >"$tmp/tr-pty.json" 2>/dev/null || true
  linha "transferência 20001, pty" "$(duracao_ms "$tmp/tr-pty.json")" $piso_pty
  inicia "$bin/zq417-sim" "$tmp/tr-tcp.txt" 1 --tcp 0 --ready-delay 200
  endereco=$(enderecos "$tmp/tr-tcp.txt")
  "$bin/zq417" update --yes --json --tcp "$endereco" >"$tmp/tr-tcp.json" 2>/dev/null || true
  linha "transferência 20001, TCP" "$(duracao_ms "$tmp/tr-tcp.json")" $piso_tcp

  # A printer plugged in while the window is open: from its port's appearance (the link in the
  # device folder) to the model query on the line. The floor is the watcher's settling pause
  # (250 ms) and identification's pause before its first query (200 ms). Ten times, the printer
  # unplugged in between.
  piso_aparece=$((250 + 200))
  mkdir -p "$tmp/dev" "$tmp/xdg" && chmod 700 "$tmp/xdg"
  ZQ417_DEV_DIR="$tmp/dev" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$tmp/xdg" \
    "$bin/zq417-updater" >/dev/null 2>&1 &
  pids+=($!)
  janela=$!
  # Up once its watcher thread is: the watch is on before the window reads the folder.
  for _ in $(seq 300); do
    grep -qx zq417-portas /proc/"$janela"/task/*/comm 2>/dev/null && break
    sleep 0.1
  done
  "$latencia" "$tmp/dev/zq4170" 10 >"$tmp/aparece.txt"
  read -r _ mediana _ pior < <(tail -n1 "$tmp/aparece.txt")
  linha "porta que aparece -> consulta" "$mediana" $piso_aparece "pior $pior"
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
  inicia "$bin/zq417-sim" "$tmp/tr-wpty.txt" 1 --pty "$tmp/zq4172" --ready-delay 200
  ln -s "$(readlink "$tmp/zq4172")" "$WINEPREFIX/dosdevices/com9"
  /usr/lib/wine/wine64 "$exe" update --yes --json --serial COM9 >"$tmp/tr-wpty.json" 2>/dev/null || true
  linha "transferência 20001, COM (Wine)" "$(duracao_ms "$tmp/tr-wpty.json")" $piso_pty
  inicia "$bin/zq417-sim" "$tmp/tr-wtcp.txt" 1 --tcp 0 --ready-delay 200
  endereco=$(enderecos "$tmp/tr-wtcp.txt")
  /usr/lib/wine/wine64 "$exe" update --yes --json --tcp "$endereco" >"$tmp/tr-wtcp.json" 2>/dev/null || true
  linha "transferência 20001, TCP (Wine)" "$(duracao_ms "$tmp/tr-wtcp.json")" $piso_tcp

  # The Windows window with no COM port: the printer's value appears in the registry's serial
  # device map (after its COM5 link), and is deleted again after each time. Wine's own `reg`
  # command takes a good part of the time measured: its median is shown beside.
  mapa='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'
  /usr/lib/wine/wine64 reg delete "$mapa" /va /f >/dev/null 2>&1 || true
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
  linha "porta que aparece -> consulta (Wine)" "$mediana" $piso_aparece "pior $pior, reg $comando"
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
  echo "(ticks: 1/$(getconf CLK_TCK) s de processador)"
  zq417_encerra_tela
  zq417_encerra_wine
  kill "${pids[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  pids=()
  echo
fi

# CPU seconds a set of processes has used so far (user and system).
cpu_s() {
  local tiques=0 pid
  for pid in "$@"; do
    [ -r "/proc/$pid/stat" ] && tiques=$((tiques + $(awk '{print $14 + $15}' "/proc/$pid/stat")))
  done
  echo "$tiques"
}
por_segundo=$(getconf CLK_TCK)

# The p-th percentile of the numbers on standard input (nearest rank); "-" for none.
percentil() {
  sort -n | awk -v p="$1" '{v[NR] = $1} END {
    if (NR == 0) { print "-"; exit }
    i = int((p * NR + 99) / 100); if (i < 1) i = 1; if (i > NR) i = NR
    printf "%d", v[i] }'
}

# frota PASTA_BIN VERSÃO N: one run of `zq417 update` over N emulated printers on loopback, every
# one at once. Prints its row and leaves the whole run's time in $tempo_frota.
frota() {
  local b=$1 rotulo=$2 n=$3
  local dir=$tmp/frota-$rotulo-$n
  mkdir -p "$dir"
  local silenciosas=0
  [ "$n" -ge $frota_com_silencio ] && silenciosas=$((n / 100))
  local saudaveis=$((n - silenciosas)) resto emuladores=() i=0 k
  resto=$saudaveis
  while [ "$resto" -gt 0 ]; do
    k=$((resto < por_emulador ? resto : por_emulador))
    inicia "$b/zq417-sim" "$dir/emulador-$i.txt" $k --tcp 0 --count $k --ready-delay 200
    emuladores+=("${pids[-1]}")
    resto=$((resto - k))
    i=$((i + 1))
  done
  enderecos "$dir"/emulador-*.txt >"$dir/saudaveis.txt"
  : >"$dir/silenciosas.txt"
  if [ $silenciosas -gt 0 ]; then
    inicia "$b/zq417-sim" "$dir/silencio.txt" $silenciosas --tcp 0 --count $silenciosas \
      --ready-delay 200 --on "block.$bloco_silencio=silence"
    emuladores+=("${pids[-1]}")
    enderecos "$dir/silencio.txt" >"$dir/silenciosas.txt"
  fi
  # The silent printers spread evenly among the others, in the order the updater takes them.
  awk -v cada=$((silenciosas > 0 ? saudaveis / silenciosas : 0)) \
    'NR == FNR {s[++ns] = $0; next}
     {print; if (cada > 0 && FNR % cada == 0 && j < ns) print s[++j]}
     END {while (j < ns) print s[++j]}' "$dir/silenciosas.txt" "$dir/saudaveis.txt" >"$dir/alvos.txt"

  # Every printer at once, as far as the version lets: an older one may cap --jobs.
  local jobs=$n teto
  teto=$("$b/zq417" update --help 2>&1 | sed -n 's/.*--jobs.*de 1 a \([0-9][0-9]*\).*/\1/p' | head -n1)
  [ -n "$teto" ] && [ "$jobs" -gt "$teto" ] && jobs=$teto
  local cpu0 cpu1
  cpu0=$(cpu_s "${emuladores[@]}")
  /usr/bin/time -f '%e %M %U %S' -o "$dir/time.txt" "$b/zq417" update --yes --json \
    --jobs "$jobs" --targets "$dir/alvos.txt" >"$dir/saida.json" 2>/dev/null || true
  cpu1=$(cpu_s "${emuladores[@]}")
  kill "${emuladores[@]}" 2>/dev/null || true
  wait "${emuladores[@]}" 2>/dev/null || true
  pids=()

  local segundos kib usuario sistema
  read -r segundos kib usuario sistema < <(tail -n1 "$dir/time.txt")
  tempo_frota=$(echo "$segundos * 1000 / 1" | bc)
  # "target result duration_ms message" per printer, from the JSON lines, whatever their keys'
  # order.
  python3 -c '
import json, sys
for linha in open(sys.argv[1], encoding="utf-8"):
    try:
        j = json.loads(linha)
    except ValueError:
        continue
    if "result" in j:
        print(j["target"], j["result"], int(float(j["duration_s"]) * 1000), j["message"])
' "$dir/saida.json" >"$dir/desfechos.txt"
  local atualizadas mediana p99 caladas desfechos
  atualizadas=$(awk '$2 == "updated"' "$dir/desfechos.txt" | wc -l)
  mediana=$(awk '$2 == "updated" {print $3}' "$dir/desfechos.txt" | percentil 50)
  p99=$(awk '$2 == "updated" {print $3}' "$dir/desfechos.txt" | percentil 99)
  desfechos="$atualizadas/$saudaveis atualizadas"
  if [ $silenciosas -gt 0 ]; then
    # Each silent printer must end on its own, with its own failure, within its bound.
    awk 'NR == FNR {s[$1] = 1; next} ($1 in s) && $2 == "failed_in_update_mode" &&
         /Impressora não responde!/ {print $3}' "$dir/silenciosas.txt" "$dir/desfechos.txt" \
      >"$dir/caladas.txt"
    caladas=$(wc -l <"$dir/caladas.txt")
    desfechos+="; $caladas/$silenciosas caladas com 'Impressora não responde!' em"
    desfechos+=" $(percentil 50 <"$dir/caladas.txt")/$(percentil 100 <"$dir/caladas.txt") ms"
    desfechos+=" (mediana/máx; piso $piso_silencio + a espera de uma resposta)"
  fi
  [ "$jobs" -lt "$n" ] && desfechos+="; --jobs $jobs"
  local vezes=1.00
  [ "$n" -ne 1 ] && vezes=$(razao "$tempo_frota" "${uma[$rotulo]}")
  # The CPU floor: one printer's run, or the processor time the updater and the emulators needed
  # together spread over the machine's cores (they share them: the tests stay on loopback),
  # whichever is longer.
  local cpu_zq417 cpu_emul piso_cpu
  cpu_zq417=$(echo "$usuario + $sistema" | bc)
  cpu_emul=$(echo "scale=2; ($cpu1 - $cpu0) / $por_segundo" | bc)
  piso_cpu=$(echo "($cpu_zq417 + $cpu_emul) * 1000 / $(nproc)" | bc | awk '{printf "%d", $1}')
  [ "$piso_cpu" -lt "${uma[$rotulo]:-$tempo_frota}" ] && piso_cpu=${uma[$rotulo]:-$tempo_frota}
  printf '%-7s %-11s %9d %6s %6s %9s %8s %8s %8d %8.1f %8.2f %8.1f  %s\n' "$n" "$rotulo" \
    "$tempo_frota" "$vezes" "$(razao "$tempo_frota" "$piso_cpu")" "$mediana" "$p99" "$piso_tcp" \
    $((kib / 1024)) "$cpu_zq417" "$(echo "scale=4; $cpu_zq417 * 1000 / $n" | bc)" "$cpu_emul" \
    "$desfechos"
}

# Fleets. Times are the whole `zq417 update` run, identification included; "× uma" is that time
# over one printer's run by the same version in this same run; "× CPU" is that time over the CPU
# floor (one printer's run, or the processor time of the updater and the emulators spread over the
# cores, whichever is longer); "ms/imp." is the updater's processor time per printer; the median
# and the 99th percentile are the printers' own transfer durations against the transfer's floor.
# A printer counts as updated only when the emulator accepted its end packet, which it does only
# for the complete image with the header's sum.
versoes=("$versao")
declare -A binarios=(["$versao"]=$bin)
if [ -n "$bin_antes" ]; then
  versoes=("$versao_antes" "$versao")
  binarios["$versao_antes"]=$bin_antes
fi
declare -A uma=()
printf '%-7s %-11s %9s %6s %6s %9s %8s %8s %8s %8s %8s %8s  %s\n' "Frota" "Versão" "Tempo ms" \
  "× uma" "× CPU" "Mediana" "p99" "Piso" "Mem. MiB" "CPU zq417" "ms/imp." "CPU emul" "Desfechos"
for v in "${versoes[@]}"; do
  frota "${binarios[$v]}" "$v" 1
  uma[$v]=$tempo_frota
done
for n in $frotas; do
  [ "$n" -eq 1 ] && continue
  for v in "${versoes[@]}"; do frota "${binarios[$v]}" "$v" "$n"; done
done
echo
echo "Máquina: $(nproc) núcleos, $(awk '/MemTotal/ {printf "%d GiB", $2 / 1048576}' /proc/meminfo), $(uname -sr)"
