# Shared by ./run, ./test and the other scripts: installs the Debian packages the build needs, then
# configures and builds a tree. Sourced, not run.

ZQ417_PACOTES=(cmake ninja-build make lld g++ ccache pkg-config libssl-dev openssl libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev libasio-dev tzdata qt6-base-dev fonts-liberation2 fonts-dejavu-core
  python3 python3-jsonschema ansible-core python3-voluptuous libsystemd-dev dbus-daemon python3-dbus
  python3-gi tmux)
# libssl-dev: libcrypto, for the kits' signatures and digests. libsystemd-dev: sd-bus, for the
# logind lock that keeps the computer up during an update; the lock's tests run a system bus of
# their own (dbus-daemon) with a stand-in for logind in Python. python3-jsonschema checks the
# command line's JSON against its schema; ansible-core runs the collection's tests, and
# python3-voluptuous its validate-modules, which ansible-test would fetch from the network; tmux is
# the 80-column terminal the command line's screen is tested on.
# The Windows programs: the cross-compiler, Wine to run them and their tests, with readable fonts,
# and the X server, tool and locale the window's tests use.
ZQ417_PACOTES_WINDOWS=(g++-mingw-w64-x86-64-posix wine wine64 fonts-wine fonts-liberation2 xvfb xdotool locales)

# The packages: manual pages from --help, the Debian package's checks, the zip, the Windows
# installer, signing the Windows programs (and the tests' throw-away certificate).
ZQ417_PACOTES_PACOTE=(help2man lintian dpkg-dev zip unzip nsis man-db desktop-file-utils
  osslsigncode openssl)

# The fuzz targets: clang with libFuzzer.
ZQ417_PACOTES_FUZZ=(clang-14 libclang-rt-14-dev)

# Every build of ./run, ./test and ./package compiles through ccache: one cache for the machine,
# shared by every clone and build folder. Paths under the clone are hashed relative to it
# (base_dir) and the build folder's own path is left out (hash_dir), so a second clone, or CI's
# clean clone after a developer's run, finds what the first compiled. CMakeLists.txt puts ccache in
# front of the compiler wherever the machine has it.
export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zq417-ccache}
export CCACHE_BASEDIR=$PWD
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-6G}
# Precompiled headers: their macros and time stamps are the compiler's business, not the cache's.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

# Every build folder is generated for Ninja, which starts nothing for a target that has not
# changed (make ran CMake's dependency scanner for every target of every folder: 1500 processes and
# 48 s of processor time in a whole ./test). A folder generated for make before is generated anew
# for Ninja: it compiles everything again once, from ccache.
export CMAKE_GENERATOR=Ninja
# zq417_para_ninja PASTA...: a build folder generated for another generator forgets its
# configuration (CMake would keep the old generator); the next cmake -S -B makes it for Ninja.
zq417_para_ninja() {
  local pasta
  for pasta in "$@"; do
    if [ -f "$pasta/CMakeCache.txt" ] &&
      ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$pasta/CMakeCache.txt"; then
      rm -rf "$pasta/CMakeCache.txt" "$pasta/CMakeFiles"
    fi
  done
}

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
  zq417_para_ninja "$pasta"
  cmake -S . -B "$pasta" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$pasta" -j"$(nproc)"
}

# The Linux programs and every test under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/), with line tables only (-g1): enough for every report's stack, at a fifth less
# compilation than full debugging information.
zq417_compila_asan() {
  zq417_compila build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DZQ417_SANITIZE=ON \
    -DZQ417_BIN_WINDOWS="$PWD/build-windows/bin"
}

# The Windows programs (zq417.exe, zq417-sim.exe) and the Windows tests, into build-windows/bin.
# Without firmware images or kit keys: a development build, as the tests' stand-ins in folders need
# (./package builds its own, in build-package-windows/).
zq417_compila_windows() {
  zq417_para_ninja build-windows
  cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DZQ417_FIRMWARE= -DZQ417_KIT_KEYS= >/dev/null
  cmake --build build-windows -j"$(nproc)"
}

# What crosses threads, under ThreadSanitizer (build-tsan/): the detection worker and its hand-over,
# the window's transfer thread, the runner of many printers, the network fleet on several event
# loops, the emulator, the link's interruption, the port watcher, the bench's Ctrl-C, and a request
# to stop with the lock it waits on. Only those programs and tests are built.
zq417_compila_tsan() {
  zq417_para_ninja build-tsan
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DZQ417_TSAN=ON \
    -DZQ417_UNITY=OFF >/dev/null
  cmake --build build-tsan -j"$(nproc)" --target testes_protocolo testes_controlador \
    testes_janela testes_puros testes_rede testes_e2e zq417 zq417-sim zq417-standin \
    testes_vigia_linux testes_bancada testes_parada zq417-ritmo-curto \
    testes_equivalencia_visitas testes_frota_lacos
}

# The libFuzzer targets, with clang, ASan and UBSan (build-fuzz/).
zq417_compila_fuzz() {
  zq417_para_ninja build-fuzz
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DZQ417_FUZZ=ON -DZQ417_UNITY=OFF -DZQ417_PCH=OFF >/dev/null
  cmake --build build-fuzz --target zq417_fuzz -j"$(nproc)"
}

# zq417_variaveis_wine PASTA: Wine, quiet, in a prefix of this run's own.
zq417_variaveis_wine() {
  export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
}

# zq417_prepara_wine [COPIA...]: makes the prefix anew, and each COPIA a copy of it (a prefix
# for tests that run beside the first's, at a copy's cost rather than Wine's first start), and
# starts each one's server, kept warm: a test that is the first to start Wine's services would
# leave them holding ctest's pipes, and ctest would wait for ever.
zq417_prepara_wine() {
  rm -rf "$WINEPREFIX" "$@"
  wineboot -u </dev/null >/dev/null 2>&1
  # The server wineboot started ends by itself, its registry written out; then the copies are
  # taken, and a persistent server (-p) takes its place in each prefix, with its output away from
  # any pipe, and the services start under it now, not under a test.
  wineserver -w </dev/null >/dev/null 2>&1
  local prefixo
  for prefixo in "$@"; do cp -a "$WINEPREFIX" "$prefixo"; done
  for prefixo in "$WINEPREFIX" "$@"; do
    WINEPREFIX=$prefixo wineserver -p </dev/null >/dev/null 2>&1
    WINEPREFIX=$prefixo wine cmd /c exit </dev/null >/dev/null 2>&1
  done
}

# zq417_encerra_wine [PREFIXO...]: ends the server of each prefix (by default, WINEPREFIX's).
zq417_encerra_wine() {
  local prefixo
  [ $# -gt 0 ] || set -- "${WINEPREFIX:-}"
  for prefixo in "$@"; do
    [ -d "$prefixo" ] && WINEPREFIX=$prefixo wineserver -k </dev/null >/dev/null 2>&1 || true
  done
}

# A display of this run's own (Xvfb), for the Windows window's tests: exports DISPLAY.
zq417_inicia_tela() {
  local numero
  numero=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$numero" >/dev/null 2>&1 &
  ZQ417_XVFB=$!
  for _ in $(seq 100); do [ -s "$numero" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$numero")"
  rm -f "$numero"
}

zq417_encerra_tela() {
  [ -n "${ZQ417_XVFB:-}" ] && kill "$ZQ417_XVFB" 2>/dev/null || true
}

# Brazilian Portuguese for Wine's own texts: message boxes read "Sim" and "Não".
zq417_gera_locale() {
  locale -a 2>/dev/null | grep -qi '^pt_BR.utf8$' && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo localedef -i pt_BR -f UTF-8 pt_BR.UTF-8
}
