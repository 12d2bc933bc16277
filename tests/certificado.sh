#!/usr/bin/env bash
# tests/certificado.sh PASTA: a throw-away self-signed code-signing certificate for the package
# tests, valid for two days and never kept: PASTA/certificado.pem to verify signatures with, and
# PASTA/assinatura.p12 (certificate and key) for ./package --sign, locked with
# $ZQ417_SIGN_PASSWORD. The key exists only inside the .p12.
set -euo pipefail
pasta=$1
mkdir -p "$pasta"
chave=$(mktemp)
senha=$(mktemp)
trap 'rm -f "$chave" "$senha"' EXIT
printf '%s' "${ZQ417_SIGN_PASSWORD:?a senha do certificado vem de ZQ417_SIGN_PASSWORD}" >"$senha"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -keyout "$chave" \
  -out "$pasta/certificado.pem" -subj "/CN=Teste do Atualizador ZQ417" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -addext "basicConstraints=critical,CA:FALSE" 2>/dev/null
openssl pkcs12 -export -inkey "$chave" -in "$pasta/certificado.pem" \
  -out "$pasta/assinatura.p12" -passout "file:$senha"
