#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: 2026 The ZQ417 updater team
# Proprietary, all rights reserved (see LICENSE)
# SPDX-License-Identifier: LicenseRef-ZQ417-Proprietary
"""zq417.fleet.update: the zq417 command line's update, run on the managed host."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: update
short_description: Updates the firmware of ZQ417 printers with the zq417 command line
author: Equipe do Atualizador ZQ417 !UNKNOWN
description:
  - Runs C(zq417 update --yes --json --quiet) on the managed host for the printers it reaches and
    returns the program's JSON object for each printer.
  - In check mode it runs C(zq417 update --check --json --quiet) instead, which identifies every printer
    and sends nothing past identification; C(changed) then says whether some printer would be
    updated, and the host fails exactly where the real run would fail on what the plan shows (a
    printer already up to date counts as exit code 3, as the real run ends for it).
  - The host also fails when the program ends in a way it never ends by itself (killed by a
    signal, an exit code it does not give), when it refuses a target (its error objects), and
    when a printer it was given has no result.
  - The host fails when a printer ended with exit code 2 (not found or not identified), 4 (failed
    in update mode), 5 (failed before, untouched), 6 (not seen with its new date after --verify)
    or 65 (no usable firmware image). Exit code 3 (already up to date) does not fail it. C(tolerate)
    changes that for 2 and 3.
  - Installs nothing. The program comes with the host's package.
  - The result holds each printer's JSON object, the failed ones and one short C(msg). The program
    runs with C(--quiet), so it draws no progress; its recap and errors on standard error are not
    returned (on a failure with no printer's result, C(msg) quotes its last few lines).
options:
  targets:
    description:
      - Network printers, each C(ADDRESS[:PORT]) (dotted IPv4; port 50000 by default).
      - Each element is one printer. An element with a line break, one that is blank, or one
        starting with C(#) is refused before anything runs.
    type: list
    elements: str
  serial:
    description: A serial port (C(COM5), C(ttyACM0), a device path) or C(auto), the one printer port present.
    type: str
  jobs:
    description: How many printers are served at once; by default every one.
    type: int
  verify:
    description: After each update, wait for the printer to come back and check its new firmware date.
    type: bool
    default: false
  zq417:
    description: The program, by name on the host's PATH or by its path.
    type: str
    default: zq417
  tolerate:
    description:
      - The printers' exit codes, among 2 and 3, that do not fail the host.
      - By default C([3]) - a printer already up to date is no failure. Add 2 to let printers that
        are switched off or not reached pass; remove 3 to fail on printers that were up to date.
    type: list
    elements: int
    choices: [2, 3]
    default: [3]
notes:
  - Python module; on Windows hosts run C(zq417.exe) with C(ansible.windows.win_command) as the
    project's document for IT (docs/frotas.md) shows.
"""

EXAMPLES = r"""
- name: Atualiza as impressoras da loja
  zq417.fleet.update:
    targets: "{{ zq417_impressoras }}"
    verify: true
  register: zq417_resultado
"""

RETURN = r"""
changed:
  description: Some printer was updated (in check mode, would be).
  returned: always
  type: bool
rc:
  description: The program's exit code, the most serious of its printers.
  returned: when the program ran
  type: int
printers:
  description: The program's JSON object for each printer (schema 1; in check mode with C(plan)).
  returned: always
  type: list
  elements: dict
failed_printers:
  description: The printers that failed the host.
  returned: when the program gave each printer's result
  type: list
  elements: dict
msg:
  description:
    - On failure, why, in one line - the failed printers with their results and messages (the first
      few; all of them are in C(failed_printers)), or the program's last lines on standard error
      when it gave no printer's result.
  returned: failure
  type: str
"""

import json
import os
import re
import tempfile

from ansible.module_utils.basic import AnsibleModule

# The exit codes of a printer that fail the host, besides those `tolerate` may take away.
FALHAS = {2, 3, 4, 5, 6, 65}
# Every exit code the program gives: its printers' and its own (wrong arguments, history).
CODIGOS = {0, 2, 3, 4, 5, 6, 64, 65, 74}
# A plan's printer ends the real run with this code: "current" is a printer up to date.
CODIGO_DO_PLANO = {"current": 3}


def alvo_normal(alvo):
    """A target as the program reports it: ADDRESS:PORT, the address without leading zeros."""
    m = re.fullmatch(r"(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})(?::(\d{1,5}))?", alvo.strip(" \t"))
    if not m:
        return alvo.strip(" \t")
    return "%d.%d.%d.%d:%d" % (int(m.group(1)), int(m.group(2)), int(m.group(3)), int(m.group(4)),
                               int(m.group(5) or 50000))


def alvo_recusado(alvo):
    """Why a targets element cannot be one printer; None when it can."""
    if "\n" in alvo or "\r" in alvo:
        return "tem uma quebra de linha"
    if not alvo.strip(" \t"):
        return "está em branco"
    if alvo.strip(" \t").startswith("#"):
        return "começa com #"
    return None
# A failure's message names this many printers at most, so that it stays short on a large fleet;
# failed_printers has them all.
NOMEADAS = 5
# And this many of the program's last lines on standard error, when it gave no printer's result.
ULTIMAS_LINHAS = 3


def ultimas_linhas(erros):
    """The program's last lines on standard error, in one line: its progress never reaches the
    result, only why it stopped."""
    linhas = [linha.strip() for linha in erros.splitlines() if linha.strip()]
    return " / ".join(linhas[-ULTIMAS_LINHAS:])


def programa(module):
    nome = module.params["zq417"]
    if os.path.sep in nome or (os.path.altsep and os.path.altsep in nome):
        return nome if os.path.isfile(nome) else None
    return module.get_bin_path(nome)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            targets=dict(type="list", elements="str"),
            serial=dict(type="str"),
            jobs=dict(type="int"),
            verify=dict(type="bool", default=False),
            zq417=dict(type="str", default="zq417"),
            tolerate=dict(type="list", elements="int", choices=[2, 3], default=[3]),
        ),
        mutually_exclusive=[("targets", "serial")],
        required_one_of=[("targets", "serial")],
        supports_check_mode=True,
    )
    p = module.params
    zq417 = programa(module)
    if zq417 is None:
        module.fail_json(msg="zq417 não encontrado no host: %s (instale o pacote do Atualizador ZQ417)" % p["zq417"])

    # --quiet: no progress, no list of the printers at the start; standard error holds the recap
    # and the errors alone, of which a failure with no printer's result quotes the last lines.
    args = [zq417, "update", "--yes", "--json", "--quiet"]
    if module.check_mode:
        args.append("--check")
    elif p["verify"]:
        args.append("--verify")
    if p["jobs"]:
        args += ["--jobs", str(p["jobs"])]
    arquivo = None
    esperados = None  # the targets that must each have a result
    if p["targets"] is not None:
        if not p["targets"]:
            module.exit_json(changed=False, rc=0, printers=[], failed_printers=[])
        # Each element one printer: one that would be two lines, or none, in the targets file is
        # refused before anything runs.
        recusados = ["%d (%r): %s" % (i + 1, alvo, alvo_recusado(alvo))
                     for i, alvo in enumerate(p["targets"]) if alvo_recusado(alvo)]
        if recusados:
            module.fail_json(msg="targets recusados: " + "; ".join(recusados), printers=[])
        esperados = set(alvo_normal(alvo) for alvo in p["targets"])
    else:
        args += ["--serial", p["serial"]]
    try:
        if esperados is not None:
            # A targets file: thousands of printers fit where a command line would not.
            descritor, arquivo = tempfile.mkstemp(prefix="zq417-alvos-", suffix=".txt")
            with os.fdopen(descritor, "w", encoding="utf-8") as alvos:
                alvos.write("\n".join(p["targets"]) + "\n")
            args += ["--targets", arquivo]
        rc, saida, erros = module.run_command(args)
    finally:
        if arquivo:
            os.unlink(arquivo)

    objetos = []
    for linha in saida.splitlines():
        if linha.strip():
            try:
                objetos.append(json.loads(linha))
            except ValueError:
                module.fail_json(msg="saída do zq417 que não é JSON: %s" % linha[:200], rc=rc)
    # The program's own errors (a target refused): nothing was sent.
    recusas = [x for x in objetos if "error" in x and "target" not in x]
    printers = [x for x in objetos if "target" in x]
    if recusas:
        module.fail_json(msg="; ".join(x["error"] for x in recusas), rc=rc, printers=printers)
    if rc < 0 or rc not in CODIGOS:
        # Killed by a signal, or an end it never gives: what it printed may be a part.
        module.fail_json(msg="zq417 terminou de modo inesperado (código %d): %s" % (rc, ultimas_linhas(erros)),
                         rc=rc, printers=printers)
    if not printers:
        # Nothing was run: wrong arguments (64), no printer port (--serial auto), and so on.
        module.fail_json(msg=ultimas_linhas(erros) or "zq417 terminou com o código %d" % rc, rc=rc, printers=[])
    faltam = sorted(esperados - set(x.get("target") for x in printers)) if esperados is not None else []
    if esperados is None and len(printers) != 1:
        faltam = ["a impressora da porta serial"]
    if faltam:
        module.fail_json(msg="sem resultado do zq417 para: %s" % ", ".join(faltam), rc=rc, printers=printers)

    falham = FALHAS - set(p["tolerate"])
    # In check mode a printer's plan counts as the code the real run would end it with.
    falhas = [x for x in printers
              if CODIGO_DO_PLANO.get(x.get("plan"), x.get("exit_code")) in falham]
    if module.check_mode:
        changed = any(x.get("plan") == "update" for x in printers)
    else:
        changed = any(x.get("result") in ("updated", "verify_failed") for x in printers)
    resultado = dict(changed=changed, rc=rc, printers=printers, failed_printers=falhas)
    if falhas:
        nomeadas = "; ".join("%s: %s %s" % (x.get("target"), x.get("result", x.get("plan")),
                                             " ".join(str(x.get("message", "")).split()))
                             for x in falhas[:NOMEADAS])
        resto = " (e mais %d)" % (len(falhas) - NOMEADAS) if len(falhas) > NOMEADAS else ""
        resultado["msg"] = "%d de %d impressoras falharam: %s%s" % (len(falhas), len(printers), nomeadas, resto)
        module.fail_json(**resultado)
    # Said outright: Ansible takes a non-zero rc for a failure, and 3 (every printer up to date) is
    # none unless `tolerate` says so.
    module.exit_json(failed=False, **resultado)


if __name__ == "__main__":
    main()
