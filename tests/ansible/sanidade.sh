#!/usr/bin/env bash
# The collection zq417.fleet by Ansible's own checks, as far as they run on this machine, offline:
#   - validate-modules (the modules' documentation against their argument specs, RETURN, the
#     licence, the imports), run as ansible-test runs it but with Debian's python3-voluptuous, as
#     ansible-test would install its own into a virtual environment from the network; the
#     collection's ignore file (tests/sanity/ignore-2.14.txt) applies as ansible-test applies it;
#   - ansible-doc on every module;
#   - every other test of `ansible-test sanity` that needs no virtual environment of its own, in a
#     network namespace of its own (no address but its own loopback), so that nothing is fetched.
# The tests that need one (pep8, pylint, yamllint, import, runtime-metadata, and validate-modules
# through ansible-test) cannot run here, and are named.
#   tests/ansible/sanidade.sh SOURCE_DIR
set -uo pipefail
fonte=$1
colecao=$fonte/ansible/ansible_collections/zq417/fleet
falhas=0
falha() {
  echo "FALHOU: $*"
  falhas=$((falhas + 1))
}
trabalho=$(mktemp -d)
trap 'rm -rf "$trabalho"' EXIT
# A copy, so that ansible-test's output stays out of the sources.
mkdir -p "$trabalho/ansible_collections/zq417"
cp -r "$colecao" "$trabalho/ansible_collections/zq417/fleet"
cd "$trabalho/ansible_collections/zq417/fleet"
export ANSIBLE_COLLECTIONS_PATH=$trabalho

versao=$(sed -n 's/^version: *//p' galaxy.yml)
modulos=(plugins/modules/*.py)
validador=/usr/lib/python3/dist-packages/ansible_test/_util/controller/sanity/validate-modules/validate.py
if ! /usr/bin/python3 -c 'import voluptuous' 2>/dev/null; then
  falha "validate-modules pede python3-voluptuous"
else
  # --arg: the check of each module's arguments against its documentation (the only option so named).
  saida=$(/usr/bin/python3 "$validador" --format plain --arg \
    --collection ansible_collections/zq417/fleet --collection-version "$versao" "${modulos[@]}" 2>&1)
  # "path:line:column: Ecode message"; an ignored one is "path validate-modules:code" in the file.
  restam=$(while IFS= read -r linha; do
    [ -n "$linha" ] || continue
    caminho=${linha%%:*}
    codigo=$(sed -E 's/^[^ ]+ [EW]([a-z0-9-]+) .*/\1/' <<<"$linha")
    grep -qE "^$caminho validate-modules:$codigo( |$)" tests/sanity/ignore-2.14.txt || echo "$linha"
  done <<<"$saida")
  [ -z "$restam" ] && echo "ok: validate-modules (${#modulos[@]} módulos)" || falha "validate-modules: $restam"
fi

for modulo in "${modulos[@]}"; do
  nome=zq417.fleet.$(basename "$modulo" .py)
  ansible-doc -t module "$nome" >/dev/null 2>"$trabalho/doc.txt" && [ ! -s "$trabalho/doc.txt" ] &&
    echo "ok: ansible-doc $nome" || falha "ansible-doc $nome: $(cat "$trabalho/doc.txt")"
done

if ! unshare -n true 2>/dev/null; then
  echo "pulado: ansible-test sanity pede um espaço de rede próprio (unshare -n, como root)"
else
  sem_ambiente=(pep8 pylint yamllint import runtime-metadata validate-modules ansible-doc)
  pulados=()
  for t in "${sem_ambiente[@]}"; do pulados+=(--skip-test "$t"); done
  if unshare -n ansible-test sanity --python 3.11 --local "${pulados[@]}" >"$trabalho/sanidade.txt" 2>&1; then
    echo "ok: ansible-test sanity ($(grep -c '^Running sanity test' "$trabalho/sanidade.txt") testes;" \
      "sem ambiente próprio aqui: ${sem_ambiente[*]})"
  else
    falha "ansible-test sanity: $(grep -v 'Using locale' "$trabalho/sanidade.txt")"
  fi
fi
[ "$falhas" -eq 0 ] && echo "sanidade: tudo certo" || echo "sanidade: $falhas falhas"
exit $((falhas > 0))
