#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets: the real cases, byte for byte, in each target's
# input layout (see the comment above LLVMFuzzerTestOneInput, or the script reader, in each
# fuzz/<target>.cpp). Files it does not write (the regression cases the fuzzers found) are kept.
set -euo pipefail
cd "$(dirname "$0")"

# byte N...: the bytes, given as numbers (0x1B or 27).
byte() { for n in "$@"; do printf "\\x$(printf '%02x' $((n)))"; done; }
# n16 N: a two-byte number, high byte first.
n16() { byte $(($1 >> 8)) $(($1 & 0xFF)); }
# texto T: the text's bytes.
texto() { printf '%s' "$1"; }
# peca T: the text's length in one byte, then the text.
peca() { byte ${#1}; texto "$1"; }
# peca16 T: the same with a two-byte length.
peca16() { n16 ${#1}; texto "$1"; }
# repete N B: N copies of the byte B.
repete() { local i; for ((i = 0; i < $1; i++)); do byte "$2"; done; }
# grava TARGET NAME: standard input becomes corpus/TARGET/NAME.
grava() { mkdir -p "$1"; cat >"$1/$2"; }

MODELO=":20001"
VERSAO=":03.10.00 - 01/02/2016 10:20:30"
DATA="01/02/2016 10:20:30"

# --- resposta_serial: per read, 0xFF (fails), 0 (nothing), or a length and the bytes ---------
{ peca "$MODELO"; byte 0; } | grava resposta_serial modelo
{ peca "$VERSAO"; byte 0; } | grava resposta_serial versao
{ peca ":03.1"; peca "0.00 - 01/02"; peca "/2016 10:20:30"; byte 0; } |
  grava resposta_serial versao_em_pedacos
{ peca "DEADBEEF"; byte 0; } | grava resposta_serial pronto
{ byte 2 0x06 0x00 0; byte 2 0x15 0x01 0; byte 2 0x15 0x03 0; } | grava resposta_serial acks_e_naks
{ byte 2 0x06 0x00 0xFF; } | grava resposta_serial leitura_falha
{ byte 0; peca "$MODELO"; byte 0; } | grava resposta_serial silencio_antes
# More than the 4096 bytes one reply gathers, then a second reply.
{ for i in $(seq 1 17); do byte 250; repete 250 0x41; done; byte 0; peca "$MODELO"; byte 0; } |
  grava resposta_serial mais_de_4096

# --- resposta_rede: what the reads wait for (0: a code; 3k+1: a text of 1 + k % 64 bytes, 16 for
# the tag, 91 for the version reply; 2: the ready text), then per receive 0xFF (socket error), 0xFE
# (time out), 0 (hang-up), or bytes --------------------------------------------------------------
{ byte 0; byte 1 0x15; byte 1 0x04; } | grava resposta_rede codigo_em_dois
{ byte 0; byte 4 0x06 0x00 0x15 0x02; } | grava resposta_rede codigo_e_mais
{ byte 0; byte 1 0x06; byte 0xFE; byte 2 0x15 0x02; } | grava resposta_rede meio_codigo
{ byte 0; byte 0xFE; byte 2 0x06 0x00; byte 0xFF; } | grava resposta_rede tempo_e_erro
{ byte 0; byte 2 0x06 0x00; byte 0; byte 2 0x06 0x00; } | grava resposta_rede desligou
{ byte 16; peca "$MODELO"; } | grava resposta_rede modelo
{ byte 91; peca ":03.1"; peca "0.00 - 01/02"; peca "/2016 10:20:30"; } |
  grava resposta_rede versao_em_pedacos
{ byte 91; peca ":03.10.00 - 01/02/2016"; byte 2 13 10; } | grava resposta_rede versao_fim_de_linha
{ byte 2; peca "DEAD"; peca "BEEF"; } | grava resposta_rede pronto_partido
{ byte 2; peca "xDEADBEEF"; } | grava resposta_rede pronto_do_byte_1
# More than the 4096 bytes a read keeps, then the ready text.
{ byte 2; for i in $(seq 1 17); do byte 250; repete 250 0x41; done; peca "DEADBEEF"; } |
  grava resposta_rede pronto_depois_de_4096

# --- identificacao: flags (bit 0 network, bits 1-2 failing send, bit 3 one-byte writes), then
# three replies: 0xFF fails, 0xFE silence, 0xFD hang-up, or a length and the bytes -------------
{ byte 0; peca "$MODELO"; peca "$MODELO"; peca "$VERSAO"; } | grava identificacao serial
{ byte 1; peca "$MODELO"; peca "$MODELO"; peca "$VERSAO"; } | grava identificacao rede
{ byte 0; byte 0xFE; peca ":20003"; peca ":03.20.00 - 04/10/2017 08:00:00"; } |
  grava identificacao primeira_em_silencio
{ byte 0; peca ":20001"; peca ":20004"; peca "$VERSAO"; } | grava identificacao modelo_desconhecido
{ byte 0; peca ":20002"; byte 0xFF; peca "$VERSAO"; } | grava identificacao segunda_falhou
{ byte 0; peca ":20002"; peca ":20002"; byte 0xFE; } | grava identificacao versao_em_silencio
{ byte 4; peca "$MODELO"; peca "$MODELO"; peca "$VERSAO"; } | grava identificacao segundo_envio_falha
{ byte 14; peca "$MODELO"; peca "$MODELO"; peca "$VERSAO"; } |
  grava identificacao escritas_de_um_byte_terceira_falha
{ byte 7; peca "$MODELO"; peca "$MODELO"; peca "$VERSAO"; } | grava identificacao rede_terceiro_envio_falha
{ byte 1; peca "$MODELO"; peca "$MODELO"; peca $':03.10.00 - 01/02/2016\r\n'; } |
  grava identificacao rede_versao_fim_de_linha
{ byte 1; peca "$MODELO"; byte 0xFD; peca "$VERSAO"; } | grava identificacao rede_desligou_no_modelo
{ byte 1; peca "$MODELO"; byte 0xFD; peca "$VERSAO"; } | grava identificacao rede_desligou
{ byte 0; peca "$MODELO"; peca "$MODELO"; texto $'\x1f:03.1\x0000 - 01/02/2016\x0010:20:30'; } |
  grava identificacao zero_no_meio

# --- emulador: flags (bit 0 keep the image, bit 1 answer delay, bit 2 no ready delay), a rule
# ("STAGE=ANSWER", length first), then pieces: time steps, two-byte length (0xFFFF drops), bytes --
# One block of 1024 bytes (0, 1, ... 255, four times): its sum is 0xFE00, its check byte 0xFF.
bloco_dados() { local i; for ((i = 0; i < 1024; i++)); do byte $((i & 0xFF)); done; }
bloco() { byte 0x01 0x00 0x00; bloco_dados; byte 0xFF; }
# The entry packet: 1C 4D C7, the date field, and the XOR of the 22 bytes before it.
entrada() {
  local x=$((0x1C ^ 0x4D ^ 0xC7)) i c
  for ((i = 0; i < ${#DATA}; i++)); do
    printf -v c '%d' "'${DATA:i:1}"
    x=$((x ^ c))
  done
  byte 0x1C 0x4D 0xC7
  texto "$DATA"
  byte $x
}
# peca_emulador STEPS: the bytes on standard input arrive STEPS x 10 ms after the previous piece.
peca_emulador() {
  local f
  f=$(mktemp)
  cat >"$f"
  byte "$1"
  n16 "$(stat -c %s "$f")"
  cat "$f"
  rm -f "$f"
}
sessao() {
  byte 0x1B 0xC3 | peca_emulador 0
  byte 0x1B 0xC3 | peca_emulador 10
  byte 0x1B 0xC7 | peca_emulador 10
  entrada | peca_emulador 10
  byte 0x02 0x00 0x01 0xFE 0x00 | peca_emulador 200
  bloco | peca_emulador 25
  byte 0x03 0x00 0x00 | peca_emulador 25
  byte 0 0 0
}
{ byte 1 0; sessao; } | grava emulador sessao_completa
{ byte 2; peca "block.0.1=hex:1503"; sessao; } | grava emulador bloco_pede_reinicio
{ byte 0; peca "entry=drop"; sessao; } | grava emulador entrada_derruba
{ byte 5; peca "end=garbage"; sessao; } | grava emulador fim_com_lixo
TEMP=$(mktemp)
trap 'rm -f "$TEMP"' EXIT
bloco >"$TEMP"
{
  byte 1 0
  byte 0x02 0x00 0x01 0xFE 0x00 | peca_emulador 0
  head -c 500 "$TEMP" | peca_emulador 5
  tail -c +501 "$TEMP" | peca_emulador 5
  byte 0x03 0x00 0x00 | peca_emulador 5
} | grava emulador bloco_em_pedacos
{
  byte 0 0
  { byte 0x01 0x00 0x00; bloco_dados; byte 0x00; } | peca_emulador 0
} | grava emulador bloco_com_byte_errado
{
  byte 0 0
  entrada >"$TEMP"
  head -c 10 "$TEMP" | peca_emulador 0
  byte 0xC8 0xFF 0xFF
  byte 0x1B 0xC3 | peca_emulador 150
} | grava emulador entrada_incompleta
{ byte 0 0; byte 0xA5 0x5A 0xFF 0x00 0x13 0x1B 0x00 | peca_emulador 0; } | grava emulador lixo

# --- endereco_tcp: the text as typed ---------------------------------------------------------
for t in "10.0.0.7:50000" "10.0.0.7" "127.0.0.1:65535" "127.0.0.1:1" "10.0.0.7:0" \
  "10.0.0.7:65536" "10.0.0.7:" ":50000" "a:b:80" "10.0.0.7:080" "10.0.0.7:-1" "10.0.0.7: 80"; do
  texto "$t" | grava endereco_tcp "$(printf '%s' "$t" | tr -c 'A-Za-z0-9._-' '_')"
done

# --- alvos: a targets file's text ------------------------------------------------------------
texto $'# oficina 2\n10.0.0.7:50000\n10.0.0.8\n\n  # desligada\n10.0.0.9:50001\n' |
  grava alvos com_comentarios
texto $'10.0.0.7:50000\r\n\t10.0.0.8 \r\n   \r\n10.0.0.9' | grava alvos crlf_e_sem_fim_de_linha
texto $'#\n#10.0.0.7\n\n' | grava alvos so_comentarios

# --- imagem: the row's length less one and its sum (two bytes each), then the image ----------
{ n16 2; n16 0x0202; byte 0xFF 0xFF 0x04; } | grava imagem certa
{ n16 2; n16 0x0202; byte 0xFF 0xFF 0x05; } | grava imagem soma_errada
{ n16 2; n16 0x0202; byte 0xFF 0xFF 0x04 0x00; } | grava imagem um_byte_a_mais
{ n16 1024; n16 0xFE01; bloco_dados; byte 1; } | grava imagem dois_blocos
{ n16 0; n16 0; } | grava imagem vazia

# --- descoberta: flags (bit 0 no map, bit 1 no count, bit 2 empty driver), then values, each a
# name and its data as a two-byte length (0xFFFF: unreadable) and the bytes -----------------------
# valor NAME DATA: one value; "-" for a name or data that cannot be read.
valor() {
  local t
  for t in "$1" "$2"; do
    if [ "$t" = "-" ]; then n16 0xFFFF; else peca16 "$t"; fi
  done
}
{
  byte 0
  valor '\Device\Serial0' COM1
  valor '\Device\thcdcacm0' COM3
  valor '\Device\zq4170' COM7
  valor - COM8
  valor '\Device\thcdcacm1' -
  valor '\Dev' COM9
} | grava descoberta portas
{ byte 0; valor '\Device\thcdcacm0' ''; } | grava descoberta dados_vazios
{ byte 0; n16 255; texto '\Device\thcdcacm'; repete 239 0x41; peca16 COM5; } |
  grava descoberta nome_de_255
{ byte 0; n16 256; texto '\Device\thcdcacm'; repete 240 0x41; n16 4; texto COM6; } |
  grava descoberta nome_de_256
{ byte 0; peca16 '\Device\thcdcacm2'; n16 7; texto COM4; byte 0; texto xy; } |
  grava descoberta zero_nos_dados
{
  byte 0
  for i in $(seq 0 19); do valor "\\Device\\thcdcacm$i" "COM$((i + 10))"; done
} | grava descoberta vinte_valores
{ byte 1; valor '\Device\thcdcacm0' COM3; } | grava descoberta mapa_fechado
{ byte 6; valor '\Device\thcdcacm0' COM3; } | grava descoberta sem_contagem_driver_vazio

# --- datas: the catalogue's date and the printer's, one line each ----------------------------
texto $'04/10/2017\n01/02/2016 10:20:30' | grava datas catalogo_e_impressora
texto $'04/10/2017\n04/10/2017 23:59:59' | grava datas mesmo_dia
texto $'00/13/2017\n32/00/2016' | grava datas fora_do_calendario
texto $' 1/ 2/  16\n+1/-1/-001' | grava datas brancos_e_sinais
texto $'29/02/2000\n29/02/1900' | grava datas bissextos
texto $'04/10/20\x0017\n\x00' | grava datas zero_no_meio

# --- kit: kit.json's bytes, read as if signed; the folder holds 20001.bin, bloco_dados's 1024 bytes
SHA_BLOCO=$(bloco_dados | sha256sum | cut -c1-64)
imagem_do_kit() {
  printf '{"code": %s, "name": "%s", "version": "03.30.00", "date": "%s", "file": "%s", ' "$1" "$2" "$3" "$4"
  printf '"length": 1024, "sum": 65024, "sha256": "%s"}' "$SHA_BLOCO"
}
{ texto '{"kit": 1, "sequence": 7, "images": ['; imagem_do_kit 20001 "ZQ417 L" 01/12/2026 20001.bin; texto ']}'; } |
  grava kit aceito
{ texto '{"kit": 1, "sequence": 7, "notes": "lote", "images": ['; imagem_do_kit 20001 "ZQ417 L" 29/02/2028 20001.bin
  texto ']}'; } | grava kit campos_novos
{ texto '{"kit": 1, "sequence": 7, "images": ['; imagem_do_kit 20001 "ZQ417 L" 31/02/2026 20001.bin; texto ']}'; } |
  grava kit dia_que_nao_existe
{ texto '{"kit": 1, "sequence": 7, "images": ['; imagem_do_kit 20001 "ZQ417 L" 01/12/2026 20001.bin; texto ', '
  imagem_do_kit 20001 "ZQ417 L" 01/12/2026 20001.bin; texto ']}'; } | grava kit codigo_duas_vezes
{ texto '{"kit": 1, "sequence": 7, "images": ['; imagem_do_kit 20002 "ZQ417 L" 01/12/2026 20002.bin; texto ']}'; } |
  grava kit nome_de_outro_codigo
{ texto '{"kit": 1, "sequence": 7, "images": ['; imagem_do_kit 20001 "ZQ417 L" 01/12/2026 ../20001.bin; texto ']}'; } |
  grava kit arquivo_fora_da_pasta
texto '{"kit": 1, "sequence": 0, "images": []}' | grava kit sequencia_zero
{ texto '{"kit": 1, "sequence": 7, "images": '; repete 40 0x5B; repete 40 0x5D; texto '}'; } | grava kit fundo
texto '{"kit": 1, "sequence": ' | grava kit cortado

# --- historico: the first byte sets the pieces' size less one, then the file's bytes --------------
REGISTRO='{"schema":1,"time":"2026-01-05T10:00:00Z","host":"loja","user":"tecnico","program":"zq417","program_version":"1.0.0.2","target":"127.0.0.1:50000","model":"ZQ417 L","code":20001,"old_version":"03.10.00","old_date":"01/02/2016","image":{"source":"kit","version":"03.30.00","date":"01/12/2026","sha256":"00","folder":"/k"},"update_mode":true,"result":"updated","exit_code":0,"message":"","duration_s":17.2,"resends":0,"restarts":0,"verified_date":null}'
{ byte 63; texto "$REGISTRO"; byte 10; texto "$REGISTRO"; byte 10; } | grava historico dois_registros
{ byte 0; texto "$REGISTRO"; byte 13 10; texto '{"schema":1,"time":"2026-01-05T10:00:01Z","ho'; } |
  grava historico ultima_cortada
{ byte 7; texto "$REGISTRO"; byte 10; repete 40 0x5B; repete 40 0x5D; byte 10; texto "$REGISTRO"; byte 10; } |
  grava historico linha_funda
{ byte 255; texto '{"message":"'; head -c 65540 /dev/zero | tr '\0' x; texto '"}'; byte 10; texto "$REGISTRO"; byte 10; } |
  grava historico linha_longa
{ byte 31; texto '{"target":"\u001b[2J","message":"a\r\nb","time":"x\u202e"}'; byte 10; } |
  grava historico controles
