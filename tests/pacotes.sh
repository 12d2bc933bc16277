#!/usr/bin/env bash
# Checks what ./package wrote in dist/, where it could break silently: the Debian package's files,
# its dependencies and lintian's verdict; its manual page as man shows it (a synopsis, every
# command's options, the exit codes one per line); the version agreeing in every program and
# package; the technician's guide and the JSON schema in every package; the Windows zip. Where the machine allows: as root, the .deb installed, the installed zq417 updating
# an emulated printer from /usr/share/zq417/firmware, and the package removed cleanly; with a Wine
# prefix (WINEPREFIX), the Windows installer installing, running and uninstalling silently,
# keeping the technician's images, refusing to replace a program that runs, and its entry in the
# list of installed programs.
# The firmware kit: ./package refusing the tests' stand-in images; and, for packages made with
# --firmware, the images in every artefact's folder and built into its programs, which alone in an
# empty folder (on Linux, and under Wine) update an emulated printer, a loose image that is not the
# built-in one refused. Signed kits: for packages made with --kit-keys, a kit signed after they were
# built, in the technician's folder, taken by the .deb's zq417 and the zip's zq417.exe, and sent.
#   tests/pacotes.sh [--cert CERTIFICADO.pem] [--firmware PASTA] [--kit-key PRIVADA.pem]
#                    [--dist PASTA]
# --cert: the Windows programs, the installer and the uninstaller it installs were signed with
# that certificate's key (./package --sign). --firmware: the packages were made with
# ./package --firmware PASTA, and must carry its images; without it they must carry none. --dist:
# where they are (./package --output), by default dist/. --kit-key: the private half of the key the
# packages were made to trust (./package --kit-keys), to sign a kit with. The .deb may be installed
# while other tests run: the tests' builds look for images in a folder of their own, never in the
# package's.
set -uo pipefail
certificado=""
firmware=""
chave_kit=""
dist=""
while [ $# -gt 0 ]; do
  case $1 in
    --cert) certificado=$(realpath "$2"); shift 2 ;;
    --firmware) firmware=$(realpath "$2"); shift 2 ;;
    --kit-key) chave_kit=$(realpath "$2"); shift 2 ;;
    --dist) dist=$(realpath "$2"); shift 2 ;;
    *)
      echo "uso: tests/pacotes.sh [--cert CERTIFICADO.pem] [--firmware PASTA] [--kit-key PRIVADA.pem] [--dist PASTA]" >&2
      exit 64
      ;;
  esac
done
cd "$(dirname "$0")/.."
[ -n "$dist" ] || dist=$PWD/dist

falhas=0
falha() {
  echo "FALHOU: $*"
  falhas=$((falhas + 1))
}
ok() { echo "ok: $*"; }

trabalho=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$trabalho"' EXIT
wine=/usr/lib/wine/wine64

# emulador NOME [ARGUMENTOS]: an emulated printer on a loopback TCP port, its address in $endereco;
# a good update's image lands in $trabalho/NOME.bin.
emulador() {
  local nome=$1
  shift
  build-package/bin/zq417-sim --tcp 0 --image-out "$trabalho/$nome.bin" "$@" \
    >"$trabalho/$nome.txt" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do grep -q listening "$trabalho/$nome.txt" && break; sleep 0.1; done
  endereco=$(sed -n 's/.*listening on \(127\.0\.0\.1:[0-9]*\).*/\1/p' "$trabalho/$nome.txt")
}
# recebeu NOME IMAGEM: the printer NOME was sent exactly IMAGEM (and the last block's zero fill).
recebeu() { cmp -s <(head -c "$(stat -c %s "$2")" "$trabalho/$1.bin") "$2"; }
# What `zq417 firmware --json` (in SAIDA) says of each image of --firmware: found in ORIGEM
# ("embedded" or "folder"; a loose image that is the built-in one counts as "embedded"), with the
# SHA-256 of the file in --firmware. QUEM names the program.
confere_kit() {
  local saida=$1 origem=$2 quem=$3 nome linha sha
  for nome in "${imagens[@]}"; do
    linha=$(grep "\"code\":${nome%.bin}," "$saida")
    sha=$(sha256sum "$firmware/$nome" | cut -c1-64)
    grep -q "\"sha256\":\"$sha\"" <<<"$linha" && grep -q "\"source\":\"$origem\"" <<<"$linha" &&
      ok "$quem: $nome $origem, SHA-256 $sha" || falha "$quem: $nome: $linha"
  done
}

versao=$(build-package/bin/zq417 --version)
deb=$dist/zq417_${versao}_amd64.deb
zip=$dist/zq417-${versao}-windows.zip
instalador=$dist/zq417-${versao}-instalador.exe
for f in "$deb" "$zip" "$instalador"; do [ -f "$f" ] || falha "$f não existe"; done
# The catalogue's image names, as the stand-in generator writes them; those of --firmware go in
# the packages.
build-package/bin/zq417-standin "$trabalho/substitutas" >/dev/null
imagens=()
if [ -n "$firmware" ]; then
  for f in "$trabalho"/substitutas/*.bin; do
    [ -e "$firmware/$(basename "$f")" ] && imagens+=("$(basename "$f")")
  done
  [ ${#imagens[@]} -gt 0 ] || falha "nenhuma imagem do catálogo em $firmware"
fi

# --- The Debian package --------------------------------------------------------------------------
conteudo=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in usr/bin/zq417 usr/bin/zq417-updater usr/bin/zq417-sim \
  usr/share/applications/zq417-updater.desktop usr/share/icons/hicolor/64x64/apps/zq417.png \
  usr/share/icons/hicolor/16x16/apps/zq417.png usr/share/man/man1/zq417.1.gz \
  usr/share/man/man1/zq417-sim.1.gz usr/share/bash-completion/completions/zq417 \
  usr/share/zq417/firmware/LEIA-ME.txt usr/share/doc/zq417/copyright \
  usr/share/doc/zq417/guia-do-tecnico.md.gz usr/share/doc/zq417/frotas.md.gz \
  usr/share/zq417/zq417.schema.json; do
  grep -qx "./$f" <<<"$conteudo" && ok "o pacote tem /$f" || falha "o pacote não tem /$f"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$versao" ] && ok "versão do pacote $versao" ||
  falha "versão do pacote $(dpkg-deb -f "$deb" Version), programa $versao"
grep -q 'libqt6widgets6' <<<"$(dpkg-deb -f "$deb" Depends)" && ok "Depends vem dos programas" ||
  falha "Depends sem as bibliotecas do Qt: $(dpkg-deb -f "$deb" Depends)"
# Exactly the images of --firmware in the programs' folder, byte for byte.
imagens_deb=$(grep -c '^\./usr/share/zq417/firmware/.*\.bin$' <<<"$conteudo")
[ "$imagens_deb" -eq ${#imagens[@]} ] && ok "o pacote tem ${#imagens[@]} imagens de firmware" ||
  falha "o pacote tem $imagens_deb imagens de firmware; esperadas ${#imagens[@]}"
for nome in "${imagens[@]}"; do
  cmp -s <(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/zq417/firmware/$nome") \
    "$firmware/$nome" && ok "o pacote tem $nome de $firmware" || falha "$nome do pacote difere"
done
grep -q '^Name=Atualizador ZQ417$' <(dpkg-deb --fsys-tarfile "$deb" |
  tar -xO ./usr/share/applications/zq417-updater.desktop) && ok "entrada do menu" ||
  falha "entrada do menu sem o nome"
# Hints too: one that says the entry would show twice in the menu is a fault a user sees.
entrada=$(mktemp -d)/zq417-updater.desktop
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/zq417-updater.desktop >"$entrada"
validacao=$(desktop-file-validate "$entrada" 2>&1 || true)
rm -rf "$(dirname "$entrada")"
[ -z "$validacao" ] && ok "entrada do menu válida" || falha "entrada do menu: $validacao"
erros=$(lintian "$deb" 2>/dev/null | grep '^E:' || true)
[ -z "$erros" ] && ok "lintian sem erros" || falha "lintian: $erros"
[ "$(build-package/bin/zq417-sim --version)" = "$versao" ] && ok "zq417-sim --version" ||
  falha "zq417-sim --version: $(build-package/bin/zq417-sim --version)"
zcat build-package/packaging/zq417.1.gz | grep -q "zq417 $versao" && ok "versão no manual" ||
  falha "o manual não diz a versão $versao"

# The manual pages as man shows them, from the package: headings in Portuguese, a synopsis with a
# line for each command, update's options, the exit codes one per line; and every file a page
# names is in the package.
manual() {
  dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/man/man1/$1.1.gz" >"$trabalho/$1.1.gz"
  # In a UTF-8 locale: in C, man writes the accented letters without their accents.
  LC_ALL=C.UTF-8 MANWIDTH=100 man -l "$trabalho/$1.1.gz" 2>&1
}
pagina=$(manual zq417)
secoes=$(grep -E '^[A-ZÇÃÕÉÊÍÓÚ][A-ZÇÃÕÉÊÍÓÚ ]+$' <<<"$pagina" | tr '\n' ';')
[ "$secoes" = "NOME;SINOPSE;DESCRIÇÃO;OPÇÕES;COMANDOS;CÓDIGOS DE SAÍDA;PERMISSÕES;AMBIENTE;ARQUIVOS;EXEMPLOS;VEJA TAMBÉM;" ] &&
  ok "man zq417: as seções em português" || falha "man zq417: as seções são $secoes"
sinopse=$(sed -n '/^SINOPSE$/,/^DESCRIÇÃO$/p' <<<"$pagina")
for comando in ports identify update firmware history; do
  grep -q "^ *zq417 *$comando " <<<"$sinopse" || falha "man zq417: a sinopse não tem zq417 $comando"
done
grep -q -- '--targets ARQUIVO' <<<"$sinopse" && ok "man zq417: a sinopse de cada comando" ||
  falha "man zq417: a sinopse não tem as opções de update: $sinopse"
update=$(sed -n '/^   zq417 update$/,/^   zq417 firmware$/p' <<<"$pagina")
for opcao in --serial --tcp --targets --yes --jobs --verify --json --check --progress-json; do
  grep -q "^       $opcao\b" <<<"$update" || falha "man zq417: update sem a opção $opcao"
done
[ -n "$update" ] && ok "man zq417: as opções de update" || falha "man zq417: sem a seção de update"
# Each code at the start of its own line, its words beside it.
codigos=$(sed -n '/^CÓDIGOS DE SAÍDA$/,/^PERMISSÕES$/p' <<<"$pagina" | grep -cE '^ {7}(0|2|3|4|5|6|64|65|74) +[a-z]')
[ "$codigos" -eq 9 ] && ok "man zq417: os 9 códigos de saída, um por linha" ||
  falha "man zq417: $codigos códigos de saída em linhas próprias; esperados 9"
# The paths as the pages' source writes them (a rendered page may break a long one across lines).
for pagina_ in zq417 zq417-sim zq417-updater; do
  for caminho in $(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/man/man1/$pagina_.1.gz" | zcat |
    sed 's/\\-/-/g' | grep -oE '/usr/share/[A-Za-z0-9./_-]+[A-Za-z0-9]' | sort -u); do
    grep -qx ".$caminho" <<<"$conteudo" || grep -qx ".$caminho/" <<<"$conteudo" ||
      falha "man $pagina_ cita $caminho, que o pacote não tem"
  done
done
pagina=$(manual zq417-sim)
grep -q '^SINOPSE$' <<<"$pagina" && grep -q '^OPÇÕES$' <<<"$pagina" && grep -q -- '--pty' <<<"$pagina" &&
  ok "man zq417-sim: sinopse e opções, em seções em português" || falha "man zq417-sim: $pagina"
# The technician's guide, in the package's documents.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/zq417/guia-do-tecnico.md.gz | zcat |
  cmp -s - docs/guia-do-tecnico.md && ok "o pacote tem o guia do técnico" ||
  falha "o guia do técnico do pacote difere de docs/guia-do-tecnico.md"

# --- The Windows zip ----------------------------------------------------------------------------
lista=$(unzip -Z1 "$zip")
for f in zq417-updater.exe zq417.exe zq417-sim.exe firmware/LEIA-ME.txt LEIA-ME.txt \
  zq417.schema.json; do
  grep -qx "zq417-${versao}-windows/$f" <<<"$lista" && ok "o zip tem $f" || falha "o zip não tem $f"
done
# Its LEIA-ME.txt is the technician's guide, with Windows line ends.
cmp -s <(unzip -p "$zip" "zq417-${versao}-windows/LEIA-ME.txt") <(sed 's/$/\r/' docs/guia-do-tecnico.md) &&
  ok "o LEIA-ME.txt do zip é o guia do técnico" || falha "o LEIA-ME.txt do zip não é o guia do técnico"

# assinado ARQUIVO: whether its signature holds, made with the certificate's key.
assinado() {
  osslsigncode verify -CAfile "$certificado" -in "$1" </dev/null >/dev/null 2>&1
}
if [ -n "$certificado" ]; then
  solto=$(mktemp -d)
  unzip -q "$zip" -d "$solto"
  for programa in zq417-updater.exe zq417.exe zq417-sim.exe; do
    assinado "$solto/zq417-${versao}-windows/$programa" && ok "$programa do zip assinado" ||
      falha "$programa do zip sem assinatura válida"
  done
  rm -rf "$solto"
  assinado "$instalador" && ok "instalador assinado" || falha "instalador sem assinatura válida"
else
  echo "pulado: assinaturas (sem --cert)"
fi
imagens_zip=$(grep -c "^zq417-${versao}-windows/firmware/.*\.bin\$" <<<"$lista")
[ "$imagens_zip" -eq ${#imagens[@]} ] && ok "o zip tem ${#imagens[@]} imagens de firmware" ||
  falha "o zip tem $imagens_zip imagens de firmware; esperadas ${#imagens[@]}"
for nome in "${imagens[@]}"; do
  cmp -s <(unzip -p "$zip" "zq417-${versao}-windows/firmware/$nome") "$firmware/$nome" &&
    ok "o zip tem $nome de $firmware" || falha "$nome do zip difere"
done

# The zip's programs run where they are unpacked.
if [ -n "${WINEPREFIX:-}" ]; then
  solto=$(mktemp -d)
  unzip -q "$zip" -d "$solto"
  for programa in zq417 zq417-sim; do
    saida=$(/usr/lib/wine/wine64 "$solto/zq417-${versao}-windows/$programa.exe" --version \
      </dev/null 2>/dev/null | tr -d '\r')
    [ "$saida" = "$versao" ] && ok "$programa.exe do zip: $saida" ||
      falha "$programa.exe do zip --version: $saida"
  done
  rm -rf "$solto"
fi

# --- The programs alone, with the images built in ------------------------------------------------
# The .deb's zq417 and the zip's zq417.exe, each copied alone into an empty folder, with no folder
# of images anywhere: they update a printer with the image built into them. Beside the Linux one,
# firmware/20002.bin (the stand-in: the right length and sum, another image) is refused, and the
# built-in 20002 goes. Both updates run at once: each waits on its printer's pauses.
if [ ${#imagens[@]} -eq 0 ]; then
  echo "pulado: programas sozinhos (os pacotes não levam imagens)"
elif ! printf '%s\n' "${imagens[@]}" | grep -qx '20001.bin'; then
  echo "pulado: programas sozinhos (o kit não tem 20001.bin)"
elif compgen -G '/usr/share/zq417/firmware/*.bin' >/dev/null; then
  echo "pulado: programas sozinhos (/usr/share/zq417/firmware desta máquina tem imagens)"
else
  linux=$trabalho/sozinho-linux
  mkdir -p "$linux/firmware" "$trabalho/casa"
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/zq417 >"$linux/zq417"
  chmod +x "$linux/zq417"
  sozinho() { env -u ZQ417_FIRMWARE_DIR -u XDG_DATA_HOME HOME="$trabalho/casa" "$@"; }
  sozinho "$linux/zq417" firmware --json >"$trabalho/kit-linux.json" 2>&1
  confere_kit "$trabalho/kit-linux.json" embedded "zq417 do .deb sozinho"
  cp "$trabalho/substitutas/20002.bin" "$linux/firmware/"
  emulador linux-l
  alvos=(--tcp "$endereco")
  emulador linux-h --tag :20002
  alvos+=(--tcp "$endereco")
  (cd "$linux" && sozinho ./zq417 update --yes --json "${alvos[@]}" >"$trabalho/linux.json" 2>&1) &
  atualizacao_linux=$!

  if [ -n "${WINEPREFIX:-}" ]; then
    windows=$trabalho/sozinho-windows
    mkdir -p "$windows"
    unzip -p "$zip" "zq417-${versao}-windows/zq417.exe" >"$windows/zq417.exe"
    sozinho "$wine" "$windows/zq417.exe" firmware --json </dev/null 2>&1 | tr -d '\r' \
      >"$trabalho/kit-windows.json"
    confere_kit "$trabalho/kit-windows.json" embedded "zq417.exe do zip sozinho"
    emulador windows
    sozinho "$wine" "$windows/zq417.exe" update --yes --json --tcp "$endereco" </dev/null 2>&1 |
      tr -d '\r' >"$trabalho/windows.json"
    grep -q '"result":"updated"' "$trabalho/windows.json" && recebeu windows "$firmware/20001.bin" &&
      ok "zq417.exe do zip, sozinho, atualizou a impressora com a imagem embutida" ||
      falha "zq417.exe do zip sozinho: $(cat "$trabalho/windows.json")"
  else
    echo "pulado: zq417.exe do zip sozinho pede um prefixo do Wine (WINEPREFIX)"
  fi

  wait "$atualizacao_linux"
  [ "$(grep -c '"result":"updated"' "$trabalho/linux.json")" -eq 2 ] &&
    recebeu linux-l "$firmware/20001.bin" &&
    ok "zq417 do .deb, sozinho, atualizou a impressora com a imagem embutida" ||
    falha "zq417 do .deb sozinho: $(cat "$trabalho/linux.json")"
  recebeu linux-h "$firmware/20002.bin" &&
    ok "a imagem solta da pasta firmware/ (tamanho e soma certos) foi recusada; foi a embutida" ||
    falha "a imagem solta da pasta firmware/ não foi recusada: $(cat "$trabalho/linux.json")"
fi

# --- A signed kit made after the packages --------------------------------------------------------
# Packages made with --kit-keys take a kit signed now with that key, dropped into the technician's
# folder, and send its image: the .deb's zq417 and the zip's zq417.exe, each alone.
if [ -z "$chave_kit" ]; then
  echo "pulado: kit assinado (sem --kit-key)"
else
  head -c 2600 /dev/urandom >"$trabalho/20001.bin"
  kit_novo() { scripts/kit.sh cria --key "$chave_kit" --sequence 99 --version 09.99.00 \
    --date 01/01/2099 "$1" "$trabalho/20001.bin" >/dev/null; }
  # confere_kit_assinado SAIDA QUEM: `firmware --json` says the 20001 image comes from the kit.
  confere_kit_assinado() {
    local linha
    linha=$(grep '"code":20001,' "$1")
    grep -q '"source":"kit"' <<<"$linha" && grep -q '"sequence":99' <<<"$linha" &&
      grep -q "\"sha256\":\"$(sha256sum "$trabalho/20001.bin" | cut -c1-64)\"" <<<"$linha" &&
      ok "$2: o kit assinado depois do pacote foi aceito" || falha "$2: $linha"
  }
  casa_kit=$trabalho/casa-kit
  kit_novo "$casa_kit/.local/share/zq417/firmware/kit-novo"
  mkdir -p "$trabalho/kit-linux"
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/zq417 >"$trabalho/kit-linux/zq417"
  chmod +x "$trabalho/kit-linux/zq417"
  com_kit() { env -u ZQ417_FIRMWARE_DIR -u XDG_DATA_HOME HOME="$casa_kit" "$@"; }
  com_kit "$trabalho/kit-linux/zq417" firmware --json >"$trabalho/kit-assinado-linux.json" 2>&1
  confere_kit_assinado "$trabalho/kit-assinado-linux.json" "zq417 do .deb"
  emulador kit-linux
  com_kit "$trabalho/kit-linux/zq417" update --yes --json --tcp "$endereco" \
    >"$trabalho/kit-linux.json" 2>&1
  grep -q '"result":"updated"' "$trabalho/kit-linux.json" && recebeu kit-linux "$trabalho/20001.bin" &&
    ok "zq417 do .deb atualizou a impressora com a imagem do kit" ||
    falha "zq417 do .deb com o kit: $(cat "$trabalho/kit-linux.json")"
  if [ -n "${WINEPREFIX:-}" ]; then
    # The zip unpacked, the kit in its firmware\ folder: the portable layout.
    solto=$trabalho/kit-windows
    mkdir -p "$solto"
    unzip -q "$zip" -d "$solto"
    programa=$solto/zq417-${versao}-windows
    kit_novo "$programa/firmware/kit-novo"
    env -u ZQ417_FIRMWARE_DIR "$wine" "$programa/zq417.exe" firmware --json </dev/null 2>&1 |
      tr -d '\r' >"$trabalho/kit-assinado-windows.json"
    confere_kit_assinado "$trabalho/kit-assinado-windows.json" "zq417.exe do zip"
    emulador kit-windows
    env -u ZQ417_FIRMWARE_DIR "$wine" "$programa/zq417.exe" update --yes --json --tcp "$endereco" \
      </dev/null 2>&1 | tr -d '\r' >"$trabalho/kit-windows.json"
    grep -q '"result":"updated"' "$trabalho/kit-windows.json" &&
      recebeu kit-windows "$trabalho/20001.bin" &&
      ok "zq417.exe do zip atualizou a impressora com a imagem do kit" ||
      falha "zq417.exe do zip com o kit: $(cat "$trabalho/kit-windows.json")"
  else
    echo "pulado: zq417.exe do zip com o kit pede um prefixo do Wine (WINEPREFIX)"
  fi
fi

# --- Installed, used and removed, as root -------------------------------------------------------
if [ "$(id -u)" -ne 0 ]; then
  echo "pulado: instalar o .deb pede root"
elif dpkg-query -W zq417 >/dev/null 2>&1; then
  echo "pulado: já há um zq417 instalado nesta máquina"
else
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null 2>&1 &&
    ok "apt-get install" || falha "apt-get install"
  [ "$(/usr/bin/zq417 --version)" = "$versao" ] && ok "zq417 instalado: $versao" ||
    falha "zq417 instalado não diz $versao"
  man -w zq417 >/dev/null 2>&1 && ok "man zq417" || falha "man zq417"
  # A package with images updates from its own; one without, from stand-ins put in its folder:
  # in a kit signed with --kit-key when the package trusts kits (it takes no loose image then).
  if [ ${#imagens[@]} -gt 0 ]; then
    esperada=$firmware/20001.bin
  elif [ -n "$chave_kit" ]; then
    scripts/kit.sh cria --key "$chave_kit" --sequence 1 --version 03.20.00 --date 04/10/2017 \
      /usr/share/zq417/firmware/kit-teste "$trabalho/substitutas/20001.bin" >/dev/null
    esperada=$trabalho/substitutas/20001.bin
  else
    build-package/bin/zq417-standin /usr/share/zq417/firmware >/dev/null
    esperada=$trabalho/substitutas/20001.bin
  fi
  emulador instalado
  # No firmware folder but the system's: HOME empty, no ZQ417_FIRMWARE_DIR.
  instalado() { (cd "$trabalho" && env -u ZQ417_FIRMWARE_DIR HOME="$trabalho" XDG_DATA_HOME= "$@"); }
  if [ ${#imagens[@]} -gt 0 ]; then
    instalado /usr/bin/zq417 firmware --json >"$trabalho/kit-instalado.json" 2>&1
    # The package's folder holds the very images built in: they count as the built-in ones.
    confere_kit "$trabalho/kit-instalado.json" embedded "zq417 instalado"
  fi
  instalado /usr/bin/zq417 update --yes --json --tcp "$endereco" >"$trabalho/saida.json" 2>/dev/null
  grep -q '"result":"updated"' "$trabalho/saida.json" && recebeu instalado "$esperada" &&
    ok "o zq417 instalado atualizou a impressora com a imagem de /usr/share/zq417/firmware" ||
    falha "atualização com o zq417 instalado: $(cat "$trabalho/saida.json")"
  [ ${#imagens[@]} -gt 0 ] || rm -rf /usr/share/zq417/firmware/2000[123].bin \
    /usr/share/zq417/firmware/kit-teste
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq zq417 >/dev/null 2>&1 &&
    ok "apt-get purge" || falha "apt-get purge"
  for f in /usr/bin/zq417 /usr/bin/zq417-updater /usr/share/zq417 /usr/share/doc/zq417; do
    [ ! -e "$f" ] || falha "$f ficou depois da remoção"
  done
fi

# --- The Windows installer, under Wine -----------------------------------------------------------
if [ -z "${WINEPREFIX:-}" ]; then
  echo "pulado: o instalador do Windows pede um prefixo do Wine (WINEPREFIX)"
else
  pasta="$WINEPREFIX/drive_c/Program Files/Atualizador ZQ417"
  # Where the installer puts the images it brings: the folder of all users, after the technician's
  # own in the search. A newer release reaches the programs as a signed kit in either folder; a
  # loose image there is taken only when it is the built-in one.
  comuns="$WINEPREFIX/drive_c/ProgramData/ZQ417/firmware"
  atalho="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Atualizador ZQ417.lnk"
  chave='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZQ417'
  instala() { "$wine" "$instalador" /S "$@" </dev/null >/dev/null 2>&1; }
  # desinstala PASTA: the uninstaller runs a copy of itself and returns at once; its work is
  # waited for.
  desinstala() {
    "$wine" "$1/desinstalar.exe" /S </dev/null >/dev/null 2>&1
    for _ in $(seq 100); do [ -e "$1/desinstalar.exe" ] || break; sleep 0.2; done
    sleep 0.5
  }
  # registro NOME: the value of the installed program's entry, as the list of programs reads it.
  registro() {
    "$wine" reg query "$chave" /v "$1" </dev/null 2>/dev/null | tr -d '\r' |
      sed -n "s/^ *$1 *REG_[A-Z]* *//p"
  }

  instala
  for f in zq417-updater.exe zq417.exe zq417-sim.exe LEIA-ME.txt zq417.schema.json \
    firmware/LEIA-ME.txt desinstalar.exe; do
    [ -f "$pasta/$f" ] && ok "instalado: $f" || falha "não instalado: $f"
  done
  [ -f "$atalho" ] && ok "atalho no menu Iniciar" || falha "sem atalho no menu Iniciar"
  saida=$("$wine" "$pasta/zq417.exe" --version </dev/null 2>/dev/null | tr -d '\r')
  [ "$saida" = "$versao" ] && ok "zq417.exe --version: $saida" || falha "zq417.exe --version: $saida"
  for nome in "${imagens[@]}"; do
    cmp -s "$comuns/$nome" "$firmware/$nome" && ok "instalado: ProgramData\\ZQ417\\firmware\\$nome" ||
      falha "não instalado ou diferente: ProgramData\\ZQ417\\firmware\\$nome"
  done
  if [ ${#imagens[@]} -gt 0 ]; then
    env -u ZQ417_FIRMWARE_DIR "$wine" "$pasta/zq417.exe" firmware --json </dev/null 2>&1 |
      tr -d '\r' >"$trabalho/kit-instalador.json"
    confere_kit "$trabalho/kit-instalador.json" embedded "zq417.exe instalado"
  fi
  if [ -n "$certificado" ]; then
    assinado "$pasta/desinstalar.exe" && ok "desinstalador assinado" ||
      falha "desinstalador sem assinatura válida"
  fi

  # The entry in the list of installed programs.
  destino='C:\Program Files\Atualizador ZQ417'
  for par in "DisplayName=Atualizador ZQ417" "DisplayVersion=$versao" \
    "Publisher=Equipe do Atualizador ZQ417" "DisplayIcon=$destino\\zq417-updater.exe,0" \
    "InstallLocation=$destino" "UninstallString=\"$destino\\desinstalar.exe\""; do
    valor=$(registro "${par%%=*}")
    [ "$valor" = "${par#*=}" ] && ok "registro: ${par%%=*}" ||
      falha "registro: ${par%%=*} é '$valor', esperado '${par#*=}'"
  done
  # In KiB, the installed programs' own size.
  tamanho=$(registro EstimatedSize)
  bytes=$(cat "$pasta"/*.exe "$pasta"/LEIA-ME.txt "$pasta"/zq417.schema.json "$pasta"/firmware/LEIA-ME.txt \
    "${imagens[@]/#/$comuns/}" | wc -c)
  bytes=$((bytes - $(wc -c <"$pasta/desinstalar.exe")))
  folga=$((${tamanho:-0} - bytes / 1024))
  [ -n "$tamanho" ] && [ "$folga" -ge 0 ] && [ "$folga" -le 8 ] &&
    ok "registro: EstimatedSize $((tamanho)) KiB" ||
    falha "registro: EstimatedSize '$tamanho', os arquivos têm $((bytes / 1024)) KiB"

  # A program running from the folder is not replaced: the silent install is cancelled (exit
  # code 2), before anything was written.
  printf 'imagem do técnico' >"$pasta/firmware/20001.bin"
  rm -f "$pasta/LEIA-ME.txt"
  saida_sim=$(mktemp)
  "$wine" "$pasta/zq417-sim.exe" --tcp 0 </dev/null >"$saida_sim" 2>&1 &
  sim=$!
  for _ in $(seq 100); do grep -q listening "$saida_sim" && break; sleep 0.1; done
  instala
  codigo=$?
  kill "$sim" 2>/dev/null
  wait "$sim" 2>/dev/null
  rm -f "$saida_sim"
  [ "$codigo" -eq 2 ] && [ ! -e "$pasta/LEIA-ME.txt" ] &&
    ok "recusa substituir o zq417-sim.exe aberto" ||
    falha "com o zq417-sim.exe aberto, o instalador terminou com $codigo (esperado 2, nada gravado)"

  # An upgrade over it keeps the technician's images; the uninstaller leaves them too, and takes
  # away the images it brought.
  instala && [ -f "$pasta/LEIA-ME.txt" ] && ok "reinstalado por cima" || falha "reinstalação"
  [ "$(cat "$pasta/firmware/20001.bin" 2>/dev/null)" = "imagem do técnico" ] &&
    ok "a reinstalação manteve as imagens" || falha "a reinstalação apagou as imagens"
  desinstala "$pasta"
  restou=$(cd "$pasta" 2>/dev/null && find . -type f | sort | tr '\n' ' ')
  [ "$restou" = "./firmware/20001.bin " ] && ok "desinstalado; as imagens ficaram" ||
    falha "depois de desinstalar ficou: '$restou'"
  for nome in "${imagens[@]}"; do
    [ ! -e "$comuns/$nome" ] || falha "ProgramData\\ZQ417\\firmware\\$nome ficou depois de desinstalar"
  done
  [ ! -e "$atalho" ] || falha "o atalho ficou depois de desinstalar"
  [ -z "$(registro DisplayName)" ] || falha "a entrada na lista de programas ficou"
  rm -rf "$pasta"

  # Installed elsewhere (/D=), a reinstall goes to that folder.
  outra="$WINEPREFIX/drive_c/Ferramentas/ZQ417"
  instala '/D=C:\Ferramentas\ZQ417'
  rm -f "$outra/LEIA-ME.txt"
  instala
  [ -f "$outra/LEIA-ME.txt" ] && [ ! -e "$pasta" ] &&
    ok "a reinstalação foi para a pasta instalada" ||
    falha "a reinstalação não foi para C:\\Ferramentas\\ZQ417"
  desinstala "$outra"
  [ ! -e "$outra" ] && ok "desinstalado de C:\\Ferramentas\\ZQ417" ||
    falha "ficou depois de desinstalar: $(ls "$outra")"
  rm -rf "$WINEPREFIX/drive_c/Ferramentas"
fi

# --- The stand-ins never ship -------------------------------------------------------------------
# ./package --firmware over a copy of the tests' stand-in images: refused before anything is built,
# nothing written.
copia=$trabalho/copia-das-substitutas
mkdir -p "$copia"
cp "$trabalho"/substitutas/*.bin "$copia/"
if ./package --firmware "$copia" --output "$trabalho/recusado" >"$trabalho/recusa.txt" 2>&1; then
  falha "./package aceitou uma cópia das imagens substitutas"
elif ! grep -q 'é a imagem substituta dos testes, não firmware; nada foi empacotado' \
  "$trabalho/recusa.txt"; then
  falha "./package --firmware (substitutas): $(tail -n 5 "$trabalho/recusa.txt")"
elif [ -e "$trabalho/recusado" ]; then
  falha "./package recusou as substitutas, mas escreveu $trabalho/recusado"
else
  ok "./package --firmware recusa uma cópia das imagens substitutas"
fi

[ "$falhas" -eq 0 ] && echo "pacotes: tudo certo" || echo "pacotes: $falhas falhas"
exit $((falhas > 0))
