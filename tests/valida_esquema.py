#!/usr/bin/env python3
"""Validates JSON objects against the command line's schema (docs/zq417.schema.json) with a
maintained validator (python3-jsonschema).

valida_esquema.py SCHEMA [LINES], LINES (standard input when not given) holding lines "DEF<TAB>JSON": the object must be valid against the
schema as a whole and against its definition DEF; a DEF written "!DEF" names an object that must
NOT be valid against DEF, so a run that accepts everything fails. Prints one line per fault and
exits 1 when there was any."""
import json
import sys

import jsonschema

esquema = json.load(open(sys.argv[1], encoding="utf-8"))
Validador = jsonschema.validators.validator_for(esquema)
Validador.check_schema(esquema)
todo = Validador(esquema)
faltas = 0
vistos = 0
entrada = open(sys.argv[2], encoding="utf-8") if len(sys.argv) > 2 else sys.stdin
for numero, linha in enumerate(entrada, 1):
    linha = linha.rstrip("\n")
    if not linha:
        continue
    definicao, texto = linha.split("\t", 1)
    objeto = json.loads(texto)
    negado = definicao.startswith("!")
    definicao = definicao.lstrip("!")
    if definicao not in esquema["$defs"]:
        print(f"{numero}: no definition {definicao}")
        faltas += 1
        continue
    parte = Validador({"$defs": esquema["$defs"], "$ref": f"#/$defs/{definicao}"})
    erros = [e.message for e in parte.iter_errors(objeto)]
    if not negado:
        erros += [f"(whole schema) {e.message}" for e in todo.iter_errors(objeto)]
    vistos += 1
    if negado and not erros:
        print(f"{numero}: accepted as {definicao}, but must not be: {texto}")
        faltas += 1
    elif not negado and erros:
        print(f"{numero}: not a valid {definicao}: {'; '.join(erros)}: {texto}")
        faltas += 1
print(f"{vistos} objects, {faltas} faults")
sys.exit(1 if faltas else 0)
