# Shared by ./run, ./test and the other scripts: installs the Debian packages the build needs, then
# configures and builds a tree. Sourced, not run.

ZQ417_PACOTES=(cmake make g++ pkg-config libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev tzdata qt6-base-dev fonts-liberation2 fonts-dejavu-core)
# The Windows programs: the cross-compiler, and Wine to run them and their tests.
ZQ417_PACOTES_WINDOWS=(g++-mingw-w64-x86-64-posix wine wine64 fonts-wine fonts-liberation2)

zq417_instala_dependencias() {
  local faltam=()
  for p in "${ZQ417_PACOTES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || faltam+=("$p")
  done
  [ ${#faltam[@]} -eq 0 ] && return 0
  echo "== instalando: ${faltam[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${faltam[@]}" >/dev/null
}

# zq417_compila PASTA [opções do cmake...]
zq417_compila() {
  local pasta=$1
  shift
  cmake -S . -B "$pasta" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$pasta" -j"$(nproc)"
}

# The Windows programs (zq417.exe, zq417-sim.exe) and the Windows tests, into build-windows/bin.
zq417_compila_windows() {
  cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-windows -j"$(nproc)"
}

# zq417_variaveis_wine PASTA: Wine, quiet, in a prefix of this run's own.
zq417_variaveis_wine() {
  export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
}

# Makes the prefix anew and starts its server, kept warm: a test that is the first to start Wine's
# services would leave them holding ctest's pipes, and ctest would wait for ever.
zq417_prepara_wine() {
  rm -rf "$WINEPREFIX"
  wineboot -u </dev/null >/dev/null 2>&1
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

zq417_encerra_wine() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k </dev/null >/dev/null 2>&1 || true
}
