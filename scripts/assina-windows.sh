#!/usr/bin/env bash
# scripts/assina-windows.sh PROGRAMA.exe: signs one Windows program in place (Authenticode,
# SHA-256) with the certificate given to ./package --sign. ./package calls it for the three
# programs before they are packed, and makensis for the installer and its uninstaller. It reads
# what ./package puts in the environment, so no password is ever on a command line:
#   ZQ417_ASSINA_PKCS12   the certificate with its key (.p12)
#   ZQ417_ASSINA_SENHA    a file (mode 600) holding the .p12's password; empty: none
#   ZQ417_ASSINA_CARIMBO  an RFC 3161 time-stamp server's URL; empty: no time stamp
# Only options that osslsigncode 2.5 (Debian 12) and later share.
set -euo pipefail
programa=$1
opcoes=(-pkcs12 "$ZQ417_ASSINA_PKCS12" -h sha256 -n "Atualizador ZQ417")
[ -n "${ZQ417_ASSINA_SENHA:-}" ] && opcoes+=(-readpass "$ZQ417_ASSINA_SENHA")
[ -n "${ZQ417_ASSINA_CARIMBO:-}" ] && opcoes+=(-ts "$ZQ417_ASSINA_CARIMBO")
# osslsigncode writes a new file; the program is replaced only by a signed one.
assinado=$programa.assinado
trap 'rm -f "$assinado"' EXIT
osslsigncode sign "${opcoes[@]}" -in "$programa" -out "$assinado" </dev/null >/dev/null
mv -f "$assinado" "$programa"
