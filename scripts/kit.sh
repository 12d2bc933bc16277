#!/usr/bin/env bash
# The maker's tool for firmware kits, with nothing but openssl and coreutils: the format is the
# contract, and this only writes it.
#
#   scripts/kit.sh chave PRIVADA.pem PUBLICA.pem
#       makes an ECDSA P-256 key pair: PRIVADA.pem signs kits and never leaves the maker;
#       PUBLICA.pem goes into the programs (cmake -DZQ417_KIT_KEYS=PUBLICA.pem,
#       ./package --kit-keys PUBLICA.pem).
#   scripts/kit.sh cria --key PRIVADA.pem --sequence N --version nn.nn.nn --date dd/mm/aaaa \
#       PASTA IMAGEM.bin...
#       makes the kit in PASTA: each image copied there (named <code>.bin, the code taken from its
#       name), kit.json listing them with the model's name from the catalogue, their length, 16-bit
#       sum and SHA-256, and kit.json.sig, its signature:
#       openssl dgst -sha256 -sign PRIVADA.pem -out kit.json.sig kit.json
#
# A technician checks a kit dropped into a firmware folder with `zq417 firmware`.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)

uso() {
  sed -n '4,15p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 64
}
falha() {
  echo "kit.sh: $*" >&2
  exit 1
}

[ $# -ge 1 ] || uso
comando=$1
shift
case $comando in
  chave)
    [ $# -eq 2 ] || uso
    [ ! -e "$1" ] || falha "$1 já existe: uma chave não é sobrescrita"
    (umask 077 && openssl ecparam -name prime256v1 -genkey -noout -out "$1")
    openssl ec -in "$1" -pubout -out "$2" 2>/dev/null
    echo "chave privada: $1 (guarde-a; assina os kits)"
    echo "chave pública: $2 (embutida nos programas: -DZQ417_KIT_KEYS, ./package --kit-keys)"
    ;;
  cria)
    chave="" sequencia="" versao="" data=""
    while [ $# -gt 0 ]; do
      case $1 in
        --key) chave=$2; shift 2 ;;
        --sequence) sequencia=$2; shift 2 ;;
        --version) versao=$2; shift 2 ;;
        --date) data=$2; shift 2 ;;
        -*) uso ;;
        *) break ;;
      esac
    done
    [ $# -ge 2 ] && [ -n "$chave" ] && [ -n "$sequencia" ] && [ -n "$versao" ] && [ -n "$data" ] || uso
    [[ $sequencia =~ ^[1-9][0-9]{0,17}$ ]] || falha "--sequence precisa de um inteiro positivo"
    [[ $versao =~ ^[0-9]{2}\.[0-9]{2}\.[0-9]{2}$ ]] || falha "--version precisa da forma nn.nn.nn"
    [[ $data =~ ^[0-9]{2}/[0-9]{2}/[0-9]{4}$ ]] || falha "--date precisa da forma dd/mm/aaaa"
    # A day that exists, as the programs check it: 31/02 or 29/02 of a common year is refused.
    dia=$((10#${data:0:2})) mes=$((10#${data:3:2})) ano=$((10#${data:6:4}))
    dias=(0 31 28 31 30 31 30 31 31 30 31 30 31)
    if ((ano % 4 == 0 && (ano % 100 != 0 || ano % 400 == 0))); then dias[2]=29; fi
    ((mes >= 1 && mes <= 12 && dia >= 1 && dia <= dias[mes])) ||
      falha "--date $data não é um dia do calendário"
    pasta=$1
    shift
    mkdir -p "$pasta"
    entradas=()
    vistos=" "
    for imagem in "$@"; do
      [ -f "$imagem" ] || falha "$imagem não é um arquivo"
      nome=$(basename "$imagem")
      codigo=${nome%.bin}
      [[ $nome =~ ^[0-9]+\.bin$ ]] || falha "$imagem: o nome deve ser <código>.bin"
      # One image per model: the programs refuse a kit that lists a code twice.
      [[ $vistos != *" $codigo "* ]] || falha "$imagem: o código $codigo já foi dado por outra imagem"
      vistos+="$codigo "
      # The model's name as the catalogue gives it: the programs refuse any other.
      modelo=$(sed -n "s/^ *{$codigo, \":$codigo\", \"\([^\"]*\)\".*/\1/p" "$raiz/protocol/Catalogo.h")
      [ -n "$modelo" ] || falha "$imagem: código $codigo fora do catálogo"
      tamanho=$(stat -L -c %s "$imagem")
      ((tamanho >= 1 && tamanho <= 1048576)) ||
        falha "$imagem tem $tamanho bytes; uma imagem tem de 1 a 1048576"
      [ "$(realpath "$imagem")" = "$(realpath -m "$pasta/$nome")" ] || cp "$imagem" "$pasta/$nome"
      tamanho=$(stat -c %s "$pasta/$nome")
      soma=$(od -An -v -tu1 "$pasta/$nome" | awk '{for (i = 1; i <= NF; i++) s += $i} END {print s % 65536}')
      sha=$(sha256sum "$pasta/$nome" | cut -c1-64)
      entradas+=("    {\"code\": $codigo, \"name\": \"$modelo\", \"version\": \"$versao\", \"date\": \"$data\", \"file\": \"$nome\", \"length\": $tamanho, \"sum\": $soma, \"sha256\": \"$sha\"}")
    done
    {
      echo "{\"kit\": 1, \"sequence\": $sequencia, \"images\": ["
      for i in "${!entradas[@]}"; do
        [ "$i" -eq $((${#entradas[@]} - 1)) ] && echo "${entradas[$i]}" || echo "${entradas[$i]},"
      done
      echo "]}"
    } >"$pasta/kit.json"
    openssl dgst -sha256 -sign "$chave" -out "$pasta/kit.json.sig" "$pasta/kit.json"
    echo "kit em $pasta: sequência $sequencia, $# imagens, versão $versao ($data)"
    ;;
  *) uso ;;
esac
