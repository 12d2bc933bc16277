#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (build-fuzz/) and runs them.
#   scripts/fuzz.sh [SECONDS] [TARGET...]  each target (default: all) fuzzes SECONDS (default 180),
#                                          two at a time; new inputs are kept in
#                                          build-fuzz/fuzz/corpus-longo/TARGET
#   scripts/fuzz.sh --rapido [--sem-compilar]  the quick stage for ./test: every seed corpus replayed
#                                          and a few seconds of fuzzing per target (ctest -L fuzz)
# Prints the executions of every target. A crash or a broken invariant fails the run; its input
# lands in build-fuzz/fuzz/falhas/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/comum.sh

pasta=build-fuzz
rapido=0
compila=1
segundos=180
if [ "${1:-}" = --rapido ]; then
  rapido=1
  shift
  # ./test builds the targets itself, while other tests run.
  if [ "${1:-}" = --sem-compilar ]; then
    compila=0
    shift
  fi
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  segundos=$1
  shift
fi

if [ $compila -eq 1 ]; then
  zq417_instala_dependencias "${ZQ417_PACOTES_FUZZ[@]}"
  echo "== compilando os alvos de fuzzing ($pasta/)"
  zq417_compila_fuzz
fi

# "executions in seconds" from a libFuzzer log, or what went wrong.
resumo() {
  local log=$1 execucoes tempo
  execucoes=$(sed -n 's/^stat::number_of_executed_units: //p' "$log" | tail -n 1)
  tempo=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
  if [ -n "$tempo" ]; then
    echo "${execucoes:-?} execuções em ${tempo} s"
  else
    echo "FALHOU após ${execucoes:-?} execuções: $(grep -m1 -E 'invariant broken|ERROR: ' "$log" || echo 'veja o log')"
  fi
}

if [ $rapido -eq 1 ]; then
  # Inputs found by an earlier quick run would make this one replay more each time.
  rm -rf "$pasta/fuzz/novos"
  status=0
  ctest --test-dir "$pasta" -L fuzz --output-on-failure -j"$(nproc)" || status=$?
  # ctest keeps every test's output in one log: one summary line per target.
  log=$pasta/Testing/Temporary/LastTest.log
  while read -r nome _; do
    trecho=$(mktemp)
    awk -v t="fuzz_$nome" '$0 ~ "^[0-9]+/[0-9]+ Test: " t "$" {p=1; next} /^[0-9]+\/[0-9]+ Test: / {p=0} p' \
      "$log" >"$trecho"
    printf '%-16s %s\n' "$nome" "$(resumo "$trecho")"
    rm -f "$trecho"
  done <"$pasta/fuzz/alvos.txt"
  exit $status
fi

# The long run: every target (or the ones named), two at a time.
mapfile -t linhas <"$pasta/fuzz/alvos.txt"
alvos=()
for linha in "${linhas[@]}"; do
  nome=${linha%% *}
  if [ $# -eq 0 ] || [[ " $* " == *" $nome "* ]]; then alvos+=("$linha"); fi
done
[ ${#alvos[@]} -gt 0 ] || { echo "nenhum alvo com esse nome: $*" >&2; exit 64; }
mkdir -p "$pasta/fuzz/logs" "$pasta/fuzz/falhas"
echo "== fuzzing: ${#alvos[@]} alvos, ${segundos} s cada"
roda() {
  local nome=$1 maximo=$2
  mkdir -p "$pasta/fuzz/corpus-longo/$nome"
  "$pasta/bin/fuzz_$nome" -max_total_time="$segundos" -max_len="$maximo" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$pasta/fuzz/falhas/$nome-" \
    "$pasta/fuzz/corpus-longo/$nome" "fuzz/corpus/$nome" >"$pasta/fuzz/logs/$nome.log" 2>&1
}
pids=()
for linha in "${alvos[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  roda $linha &
  pids+=($!)
done
status=0
for i in "${!alvos[@]}"; do
  wait "${pids[$i]}" || status=1
done
for linha in "${alvos[@]}"; do
  nome=${linha%% *}
  printf '%-16s %s\n' "$nome" "$(resumo "$pasta/fuzz/logs/$nome.log")"
done
exit $status
