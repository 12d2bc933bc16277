# Shared by ./run and ./test: installs the Debian packages the build needs, then configures and
# builds a tree. Sourced, not run.

ZQ417_PACOTES=(cmake make g++ pkg-config libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev tzdata qt6-base-dev fonts-liberation2 fonts-dejavu-core)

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
