#!/usr/bin/env python3
"""The technician's guide says what the programs say: its section "O que fazer depois de cada
mensagem" is exactly what tabela-desfechos prints from the outcome table (update/Desfechos.cpp).

    confere_guia.py TABELA GUIA            fails, with the difference, when they differ
    confere_guia.py TABELA GUIA --grava    writes the section into the guide

TABELA is the program (build-asan/bin/tabela-desfechos), GUIA the guide (docs/guia-do-tecnico.md).
The section runs from its heading to the next heading of the same level, or to the end."""
import difflib
import subprocess
import sys

if len(sys.argv) not in (3, 4) or (len(sys.argv) == 4 and sys.argv[3] != "--grava"):
    print(__doc__, file=sys.stderr)
    sys.exit(64)
tabela, guia = sys.argv[1], sys.argv[2]
grava = len(sys.argv) == 4

gerada = subprocess.run([tabela], check=True, capture_output=True, text=True).stdout
titulo = gerada.splitlines()[0]
with open(guia, encoding="utf-8") as arquivo:
    linhas = arquivo.read().splitlines(keepends=True)
inicios = [i for i, linha in enumerate(linhas) if linha.rstrip("\n") == titulo]
if len(inicios) != 1:
    print("%s: a seção \"%s\" aparece %d vezes; deve aparecer uma" % (guia, titulo, len(inicios)))
    sys.exit(1)
inicio = inicios[0]
fim = next((i for i in range(inicio + 1, len(linhas)) if linhas[i].startswith("## ")), len(linhas))
# The section ends with a blank line before the next heading, which is the guide's, not the table's.
atual = "".join(linhas[inicio:fim])
separador = "\n" if fim < len(linhas) else ""

if grava:
    with open(guia, "w", encoding="utf-8") as arquivo:
        arquivo.write("".join(linhas[:inicio]) + gerada + separador + "".join(linhas[fim:]))
    print("%s: seção \"%s\" gravada" % (guia, titulo))
    sys.exit(0)

if atual != gerada + separador:
    sys.stdout.writelines(difflib.unified_diff(
        atual.splitlines(keepends=True), (gerada + separador).splitlines(keepends=True),
        guia, "tabela-desfechos"))
    print("\nA tabela do guia do técnico difere da tabela de desfechos (update/Desfechos.cpp).")
    print("Para gravá-la de novo no guia:\n  python3 tests/confere_guia.py %s %s --grava" % (tabela, guia))
    sys.exit(1)
print("%s: a seção \"%s\" é a tabela de desfechos" % (guia, titulo))
