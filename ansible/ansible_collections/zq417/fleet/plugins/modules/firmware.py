#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: 2026 The ZQ417 updater team
# Proprietary, all rights reserved (see LICENSE)
# SPDX-License-Identifier: LicenseRef-ZQ417-Proprietary
"""zq417.fleet.firmware: the firmware images zq417 finds on the managed host."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: firmware
short_description: Reads the firmware images of the zq417 command line on a host
author: Equipe do Atualizador ZQ417 !UNKNOWN
description:
  - Runs C(zq417 firmware --json) on the managed host and returns one object per model, so that a
    play can check each host's images before it updates.
  - Fails the host when a model of C(require) has no usable image. Changes nothing, in check mode
    as otherwise.
options:
  require:
    description: Model codes (20001, 20002, 20003) that must have a usable image; by default every model the program lists.
    type: list
    elements: int
  zq417:
    description: The program, by name on the host's PATH or by its path.
    type: str
    default: zq417
"""

EXAMPLES = r"""
- name: Confere as imagens de firmware deste PC
  zq417.fleet.firmware:
    require: [20001, 20003]
"""

RETURN = r"""
firmware:
  description: The program's JSON objects (schema 1), one per model, and any others it wrote.
  returned: when the program listed its models
  type: list
  elements: dict
usable:
  description: The codes of the models with a usable image.
  returned: when the program listed its models
  type: list
  elements: int
rc:
  description: The program's exit code (65 when some model has no usable image).
  returned: when the program ran
  type: int
msg:
  description:
    - On failure, why, in one line - the models without a usable image and the reason, or the
      program's last lines on standard error when it listed no model.
  returned: failure
  type: str
"""

import json
import os

from ansible.module_utils.basic import AnsibleModule

# The program's last lines on standard error that a failure's message quotes when it listed no
# model: why it stopped, not all it said.
ULTIMAS_LINHAS = 3


def ultimas_linhas(erros):
    linhas = [linha.strip() for linha in erros.splitlines() if linha.strip()]
    return " / ".join(linhas[-ULTIMAS_LINHAS:])


def main():
    module = AnsibleModule(
        argument_spec=dict(
            require=dict(type="list", elements="int"),
            zq417=dict(type="str", default="zq417"),
        ),
        supports_check_mode=True,
    )
    nome = module.params["zq417"]
    if os.path.sep in nome or (os.path.altsep and os.path.altsep in nome):
        zq417 = nome if os.path.isfile(nome) else None
    else:
        zq417 = module.get_bin_path(nome)
    if zq417 is None:
        module.fail_json(msg="zq417 não encontrado no host: %s (instale o pacote do Atualizador ZQ417)" % nome)

    rc, saida, erros = module.run_command([zq417, "firmware", "--json"])
    if rc not in (0, 65):
        # Killed by a signal, or an end it never gives: what it printed may be a part.
        module.fail_json(msg="zq417 firmware terminou de modo inesperado (código %d): %s" % (rc, erros.strip()[-500:]),
                         rc=rc, stderr=erros)
    objetos = []
    for linha in saida.splitlines():
        if linha.strip():
            try:
                objetos.append(json.loads(linha))
            except ValueError:
                module.fail_json(msg="saída do zq417 que não é JSON: %s" % linha[:200], rc=rc)
    modelos = {x["code"]: x for x in objetos if "code" in x}
    if not modelos:
        module.fail_json(msg=ultimas_linhas(erros) or "zq417 firmware não listou modelo algum", rc=rc)
    utilizaveis = sorted(c for c, x in modelos.items() if x.get("usable"))
    exigidos = module.params["require"] or sorted(modelos)
    faltam = [c for c in exigidos if c not in utilizaveis]
    resultado = dict(changed=False, rc=rc, firmware=objetos, usable=utilizaveis)
    if faltam:
        resultado["msg"] = "sem imagem utilizável: %s" % "; ".join(
            "%s: %s" % (c, modelos[c].get("error", "") if c in modelos else "modelo desconhecido") for c in faltam)
        module.fail_json(**resultado)
    # Said outright: Ansible takes a non-zero rc for a failure, and 65 for a model not required is none.
    module.exit_json(failed=False, **resultado)


if __name__ == "__main__":
    main()
