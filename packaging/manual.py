#!/usr/bin/env python3
"""The generated part of a program's manual page, for help2man (--include): what the help of the
program and of each of its commands says, so that the page says what the program does.

    manual.py PROGRAMA SAIDA.h2m

Writes, from `PROGRAMA --help` and `PROGRAMA COMANDO --help` for every command the main help lists:
  [SINOPSE]            the main usage, then one line per command, each with its options;
  [=OPÇÕES]            the program's own options;
  [COMANDOS]           each command, what it does and its options;
  and one section for each other list of the main help (the exit codes, one per line).
help2man runs in the pt_BR locale, where these are its sections' names. A help in English (the
emulator's) is read the same way; its page gives its own description ([=DESCRIÇÃO]), as help2man
in that locale does not take "Usage:" for the synopsis.

The help is read as the argument library writes it: a description, "Uso: ...", then lists, each
under a heading ending in ":", each entry indented by two spaces, its text after a gap of two or
more spaces or on the lines below, indented further; a line flush left after a list is a note."""
import os
import re
import subprocess
import sys

# The help's words, in Portuguese (zq417) or as the argument library has them (zq417-sim).
USOS = ("Uso:", "Usage:")
OPCOES = ("Opções", "Options")
COMANDOS = ("Comandos", "Subcommands")
TODAS_AS_OPCOES = ("[OPÇÕES]", "[OPTIONS]")


def ajuda(programa, *comando):
    r = subprocess.run([programa, *comando, "--help"], capture_output=True, text=True, check=True,
                       env=dict(os.environ, LC_ALL="C.UTF-8"))
    return r.stdout


class Ajuda:
    """One help text: its description, its usage and its lists, in order."""

    def __init__(self, texto):
        self.descricao = []
        self.uso = None
        self.listas = []  # [(heading, [(tag, text)], [note lines])]
        atual = None
        brutas = []  # each list's entries as written, split once the column of their texts is known
        for linha in texto.splitlines():
            if not linha.strip():
                continue
            uso = next((u for u in USOS if linha.startswith(u)), None)
            if uso:
                self.uso = linha[len(uso):].strip()
            elif not linha.startswith(" ") and linha.rstrip().endswith(":"):
                atual = (linha.rstrip()[:-1], [], [])
                self.listas.append(atual)
            elif atual is None:
                self.descricao.append(linha.strip())
            elif linha.startswith("   ") and atual[1]:
                # More of the entry above: its text on the lines below it.
                atual[1][-1].append(linha.strip())
            elif linha.startswith("  "):
                atual[1].append([linha])
                brutas.append(linha)
            else:
                atual[2].append(linha.strip())
        coluna = Coluna(brutas)
        for lista in self.listas:
            lista[1][:] = [Entrada(linhas[0], coluna, linhas[1:]) for linhas in lista[1]]

    def lista(self, titulos):
        return next((l for l in self.listas if l[0] in titulos), None)


def Coluna(linhas):
    """Where the entries' texts begin, in bytes, as the argument library counts (an accented letter
    is two): the most common start of a text after a gap of two spaces or more among the options and
    commands, 30 by default."""
    inicios = []
    for linha in linhas:
        m = re.match(r"^  ([^\d\s]\S*(?: \S+)*)\s{2,}\S", linha)
        if m:
            inicios.append(len(linha[:m.end() - 1].encode("utf-8")))
    return max(set(inicios), key=inicios.count) if inicios else 30


def Entrada(linha, coluna, abaixo):
    """An entry's label and text: split at a gap of two spaces or more; with none, a leading number
    (an exit code) is the label; else at the column of the texts when a label fills it up to one
    space; else all of it is the label, its text on the lines below."""
    partes = re.split(r"\s{2,}", linha.strip(), maxsplit=1)
    if len(partes) < 2:
        m = re.match(r"(\d+) (.*)", linha.strip())
        bruta = linha.encode("utf-8")
        if m:
            partes = [m.group(1), m.group(2)]
        elif len(bruta) > coluna and bruta[coluna - 1:coluna] == b" " and bruta[coluna:coluna + 1] != b" ":
            partes = [bruta[:coluna].decode("utf-8").strip(), bruta[coluna:].decode("utf-8").strip()]
        else:
            partes = [linha.strip(), ""]
    return partes[0], " ".join([partes[1]] + abaixo).strip()


def roff(texto):
    """Plain text for roff: backslashes, hyphens and a leading period escaped; options in bold."""
    texto = texto.replace("\\", "\\e")
    texto = re.sub(r"(?<![\w-])(--?[A-Za-z][\w-]*)", lambda m: "\x00" + m.group(1) + "\x01", texto)
    texto = texto.replace("-", "\\-").replace("\x00", "\\fB").replace("\x01", "\\fR")
    return "\\&" + texto if texto.startswith((".", "'")) else texto


def e_opcao(palavra):
    """An option's name, or several joined by commas ("-h,--help")."""
    return re.match(r"--?[A-Za-z]", palavra) is not None


def sem_limite(palavra):
    """A placeholder without the library's bound after a colon outside brackets ("N:1 ou mais",
    "INT:INT in [0 - 65535]"); "ENDEREÇO[:PORTA]" stays whole."""
    return re.sub(r"^([^\[:]+):.*$", r"\1", palavra)


def e_marcador(palavra):
    """A placeholder for a value (PORTA, ENDEREÇO[:PORTA], N): no lowercase letter in it."""
    return not e_opcao(palavra) and palavra not in ("...", "…") and \
        not any(c.islower() for c in sem_limite(palavra))


def rotulo_roff(rotulo):
    """An option's label as the help writes it, options in bold and placeholders in italics."""
    partes = []
    for palavra in rotulo.split(" "):
        if e_opcao(palavra):
            partes.append(",".join("\\fB" + p.replace("-", "\\-") + "\\fR" for p in palavra.split(",")))
        elif e_marcador(palavra):
            partes.append("\\fI" + roff(palavra) + "\\fR")
        else:
            partes.append(roff(palavra))
    return " ".join(partes)


def na_sinopse(rotulo):
    """An option as the synopsis shows it: its longest name and its placeholder, no more (the
    library's notes on the option, such as what it excludes, are in the option's entry)."""
    palavras = rotulo.split(" ")
    nome = max(palavras[0].split(","), key=len)
    texto = "\\fB" + nome.replace("-", "\\-") + "\\fR"
    if len(palavras) > 1 and e_marcador(palavras[1]):
        texto += " \\fI" + roff(sem_limite(palavras[1])) + "\\fR"
        if len(palavras) > 2 and palavras[2] in ("...", "…"):
            texto += "\\&..."
    return "[" + texto + "]"


def opcoes(ajuda_):
    """The options of a help's options list, but its own help's."""
    lista = ajuda_.lista(OPCOES)
    return [(r, t) for r, t in (lista[1] if lista else []) if "--help" not in r.split(" ")[0]]


def entradas(linhas, saida):
    for rotulo, texto in linhas:
        saida.append(".TP")
        saida.append(rotulo_roff(rotulo))
        saida.append(roff(texto))


def notas(linhas, saida):
    if linhas:
        saida.append(".PP")
        saida.extend(roff(n) for n in linhas)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(64)
    programa, destino = sys.argv[1], sys.argv[2]
    nome = programa.rsplit("/", 1)[-1]
    principal = Ajuda(ajuda(programa))
    if principal.uso is None or principal.lista(OPCOES) is None:
        sys.exit("manual.py: a ajuda de %s não tem \"%s\" nem a lista \"%s:\"" % (nome, USOS[0], OPCOES[0]))
    lista_comandos = principal.lista(COMANDOS)
    comandos = [(rotulo.split(" ")[0], texto) for rotulo, texto in (lista_comandos or ("", []))[1]]
    ajudas = {c: Ajuda(ajuda(programa, c)) for c, _ in comandos}

    # "zq417 update [OPÇÕES]": the options themselves, as the synopsis of a command shows them; the
    # main usage shows only the program's own options when it has commands, all of them when not.
    saida = ["[SINOPSE]"]
    usos = [(principal.uso, [] if comandos else opcoes(principal), 1)]
    usos += [(ajudas[c].uso or "%s %s [OPÇÕES]" % (nome, c), opcoes(ajudas[c]), 2) for c, _ in comandos]
    for i, (uso, suas, n) in enumerate(usos):
        palavras = uso.split(" ")
        resto = " ".join(palavras[n:])
        marca = next((m for m in TODAS_AS_OPCOES if m in resto), None)
        if marca and suas:
            resto = roff(resto.replace(marca, "\x02")).replace("\x02", " ".join(na_sinopse(r) for r, _ in suas))
        else:
            resto = roff(resto)
        # A line in brackets alone would be taken by help2man for the heading of a section.
        saida += ([".br"] if i else []) + [".B " + " ".join(palavras[:n]), "\\&" + resto]

    saida += ["", "[=OPÇÕES]"]
    entradas(principal.lista(OPCOES)[1], saida)

    if comandos:
        saida += ["", "[COMANDOS]"]
    vistas = [l[1] for l in principal.listas]
    for comando, descricao in comandos:
        a = ajudas[comando]
        saida.append('.SS "%s %s"' % (nome, comando))
        saida.append(roff(" ".join(a.descricao) or descricao))
        entradas(opcoes(a), saida)
        for titulo, linhas, notas_ in a.listas:
            # A list the main help has too (the exit codes) is told once, in its own section.
            if titulo in OPCOES or linhas in vistas:
                continue
            saida += [".PP", roff(titulo) + ":"]
            entradas(linhas, saida)
            notas(notas_, saida)

    for titulo, linhas, notas_ in principal.listas:
        if titulo in OPCOES + COMANDOS:
            continue
        saida += ["", "[%s]" % titulo.upper()]
        entradas(linhas, saida)
        notas(notas_, saida)

    with open(destino, "w", encoding="utf-8") as arquivo:
        arquivo.write("\n".join(saida) + "\n")


main()
