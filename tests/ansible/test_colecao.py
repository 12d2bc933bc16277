#!/usr/bin/env python3
"""The collection zq417.fleet as an operator runs it: IT's playbook (ansible/atualiza-frota.yml, as
docs/frotas.md shows it) with Debian's ansible-core against a local inventory of three hosts
(ansible_connection=local), each with its own emulated printers on loopback; loja3's second printer
falls silent mid-transfer.

First a store whose printers fall silent, first in the inventory: it fails alone, the run stops
there and touches no other store, and still writes the report of that store's printers. Then the
three stores: in check mode nothing is sent past identification and the plan is reported; for real
loja3 fails and the others change, every good printer getting its image whole; run again, nothing
changes. Each run writes the one report gathered from every host. The module's result, as Ansible
shows a failed host's, holds the printers, the failed ones and one short line: no progress.

Then the update module alone, against what an inventory or a program may hand it: targets that are
no single printer (a line break, a comment, a blank) refused before anything runs; a program that
crashes after one line, or leaves a printer without result, failing the host; check mode failing
exactly where the real run fails (an up-to-date printer with tolerate: []); and the temporary
targets file gone whatever happened.

test_colecao.py BIN_DIR SOURCE_DIR"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BIN, FONTE = sys.argv[1], sys.argv[2]
# The updater as the tests build it, its pacing on the network cut to a tenth: what is checked here
# is what the collection makes of each outcome, not the pacing, which the command line's own tests
# keep.
ZQ417 = os.path.join(BIN, "zq417-ritmo-curto")
TRABALHO = tempfile.mkdtemp(prefix="zq417-ansible-")
SO_IDENTIFICACAO = {"model_query", "version_query"}
falhas = []


def confere(condicao, texto):
    if not condicao:
        falhas.append(texto)
        print("FALHA:", texto, flush=True)


class Loja:
    """A store's PC: its emulated printers, all on one emulator process."""

    def __init__(self, nome, quantas, extras=()):
        self.nome = nome
        self.log = os.path.join(TRABALHO, nome + ".json")
        self.imagem = os.path.join(TRABALHO, nome + ".bin")
        self.processo = subprocess.Popen(
            [os.path.join(BIN, "zq417-sim"), "--tcp", "0", "--count", str(quantas), "--log", self.log,
             "--image-out", self.imagem, "--after-version", "03.20.00", "--after-date",
             "04/10/2017 08:00:00", *extras],
            stdout=subprocess.PIPE, text=True)
        self.enderecos = []
        for _ in range(quantas):
            linha = self.processo.stdout.readline()
            self.enderecos.append(re.search(r"127\.0\.0\.1:\d+", linha).group(0))

    def pacotes(self):
        """The kinds each printer received so far, by printer; none before the log is written."""
        if not os.path.exists(self.log):
            return {}
        with open(self.log, encoding="utf-8") as arquivo:
            registro = json.load(arquivo)
        por = {}
        for pacote in registro["packets"]:
            por.setdefault(pacote["printer"], []).append(pacote["kind"])
        return por

    def recebida(self, i):
        caminho = self.imagem + (".%d" % i if len(self.enderecos) > 1 else "")
        if not os.path.exists(caminho):
            return b""
        with open(caminho, "rb") as arquivo:
            return arquivo.read()

    def termina(self):
        self.processo.send_signal(signal.SIGTERM)
        self.processo.wait(30)


def ambiente_ansible():
    ambiente = dict(os.environ)
    ambiente.update(
        ANSIBLE_COLLECTIONS_PATH=os.path.join(FONTE, "ansible"),
        ANSIBLE_LOCAL_TEMP=os.path.join(TRABALHO, "ansible-local"),
        ANSIBLE_REMOTE_TEMP=os.path.join(TRABALHO, "ansible-remoto"),
        ANSIBLE_NOCOLOR="1",
        ANSIBLE_RETRY_FILES_ENABLED="0",
        ANSIBLE_PYTHON_INTERPRETER=sys.executable,
        # The module's temporary targets file lands here, where the test can look for it.
        TMPDIR=TEMPORARIOS,
    )
    return ambiente


def play(*extras, inventario=None):
    """Runs IT's playbook; returns ansible-playbook's exit code and its recap, what it says
    of each host at the end: {host: {"ok": N, "changed": N, "failed": N, ...}}."""
    # Each run writes its own report, or none is there to read.
    if os.path.exists(RELATORIO):
        os.unlink(RELATORIO)
    r = subprocess.run(
        ["ansible-playbook", "-i", inventario or INVENTARIO, os.path.join(FONTE, "ansible", "atualiza-frota.yml"),
         "-e", "relatorio=" + RELATORIO, "-e", "zq417_path=" + ZQ417, *extras],
        env=ambiente_ansible(), capture_output=True, text=True, timeout=400)
    resumo = {}
    for linha in r.stdout.splitlines():
        m = re.match(r"^(\S+)\s+:\s+((?:\w+=\d+\s*)+)$", linha)
        if m:
            resumo[m.group(1)] = {k: int(v) for k, v in re.findall(r"(\w+)=(\d+)", m.group(2))}
    if not resumo:
        print(r.stdout, r.stderr)
    return r.returncode, resumo, r.stdout


def relatorio():
    """The run's report, by host and printer; empty, and a fault, when the run wrote none."""
    if not os.path.exists(RELATORIO):
        confere(False, "the run wrote no report")
        return {}
    with open(RELATORIO, encoding="utf-8") as arquivo:
        return {(x["host"], x["target"]): x for x in json.load(arquivo)}


# What the update module returns, and Ansible shows of a failed host: what the program reported.
CHAVES_DO_RESULTADO = {"changed", "failed", "rc", "printers", "failed_printers", "msg"}


def resultados_que_falharam(saida):
    """The results Ansible shows for the hosts whose task failed: {host: result}."""
    falhos = {}
    for linha in saida.splitlines():
        m = re.match(r"^fatal: \[([^\]]+)\]: FAILED! => (\{.*\})$", linha)
        if m:
            falhos[m.group(1)] = json.loads(m.group(2))
    return falhos


def confere_resultado(resultado, quem):
    """No progress, nor anything else the program printed, in the result: only what it reported,
    and one short line that says why."""
    confere(set(resultado) <= CHAVES_DO_RESULTADO, "%s's result has %s" % (quem, sorted(set(resultado) - CHAVES_DO_RESULTADO)))
    msg = resultado.get("msg", "")
    confere(msg and "\n" not in msg and len(msg) < 600, "%s's msg: %r" % (quem, msg))


# IT's document shows the playbook and the inventory as they are: what runs here is what it says.
with open(os.path.join(FONTE, "docs", "frotas.md"), encoding="utf-8") as arquivo:
    DOCUMENTO = arquivo.read()
for nome in ("atualiza-frota.yml", "lojas.exemplo.yml"):
    with open(os.path.join(FONTE, "ansible", nome), encoding="utf-8") as arquivo:
        confere("```yaml\n" + arquivo.read() + "```" in DOCUMENTO, "docs/frotas.md shows ansible/%s as it is" % nome)

TEMPORARIOS = os.path.join(TRABALHO, "tmp")
os.makedirs(TEMPORARIOS)
os.environ["ZQ417_FIRMWARE_DIR"] = os.path.join(TRABALHO, "firmware")
os.environ["XDG_STATE_HOME"] = os.path.join(TRABALHO, "estado")
subprocess.run([os.path.join(BIN, "zq417-standin"), os.environ["ZQ417_FIRMWARE_DIR"]], check=True,
               stdout=subprocess.DEVNULL)
with open(os.path.join(os.environ["ZQ417_FIRMWARE_DIR"], "20001.bin"), "rb") as arquivo:
    IMAGEM = arquivo.read()
lojas = [Loja("loja1", 2), Loja("loja2", 1), Loja("loja3", 2, ["--on", "1:block.20=silence"])]
INVENTARIO = os.path.join(TRABALHO, "lojas.yml")
RELATORIO = os.path.join(TRABALHO, "relatorio.json")
with open(INVENTARIO, "w", encoding="utf-8") as arquivo:
    json.dump({"lojas": {"hosts": {
        l.nome: {"ansible_connection": "local", "zq417_impressoras": l.enderecos} for l in lojas}}},
        arquivo)
ATUALIZA = "Atualiza as impressoras da loja"

try:
    # 0. The first store fails: loja4, first in the inventory, alone in the first batch, with six of
    # its seven printers falling silent. The run stops there: loja1 hears nothing. The report is
    # written all the same, with loja4's printers alone, and the failure's message names five of
    # them and counts the others.
    loja4 = Loja("loja4", 7, [a for i in range(1, 7) for a in ("--on", "%d:block.20=silence" % i)])
    lojas.append(loja4)
    primeiro = os.path.join(TRABALHO, "primeira-falha.yml")
    with open(primeiro, "w", encoding="utf-8") as arquivo:
        json.dump({"lojas": {"hosts": {l.nome: {"ansible_connection": "local", "zq417_impressoras": l.enderecos}
                                       for l in (loja4, lojas[0])}}}, arquivo)
    rc, resumo, saida = play(inventario=primeiro)
    confere(rc != 0 and resumo.get("loja4", {}).get("failed") == 1 and "loja1" not in resumo,
            "the first store failing ends the run: rc %d, %s" % (rc, resumo))
    confere(not lojas[0].pacotes(), "loja1 heard from the run its first store stopped: %s" % lojas[0].pacotes())
    falhos = resultados_que_falharam(saida)
    confere(list(falhos) == ["loja4"], "failed hosts: %s" % list(falhos))
    if "loja4" in falhos:
        confere_resultado(falhos["loja4"], "loja4")
        confere(re.match(r"^6 de 7 impressoras falharam: (127\.0\.0\.1:\d+: failed_in_update_mode [^;]+; ){4}"
                         r"127\.0\.0\.1:\d+: failed_in_update_mode [^;]+ \(e mais 1\)$", falhos["loja4"].get("msg", "")),
                "loja4's msg names five printers and counts the sixth: %r" % falhos["loja4"].get("msg"))
    primeira = relatorio()
    confere(sorted(primeira) == sorted(("loja4", e) for e in loja4.enderecos),
            "the stopped run's report holds loja4's printers alone: %s" % sorted(primeira))
    confere([primeira.get(("loja4", e), {}).get("result") for e in loja4.enderecos]
            == ["updated"] + ["failed_in_update_mode"] * 6, "the stopped run's report: %s" % primeira)
    confere(loja4.recebida(0)[:len(IMAGEM)] == IMAGEM, "loja4's good printer got its image")
    lojas.remove(loja4)
    loja4.termina()

    # 1. The plan: every printer would be updated; nothing past identification reaches any. Only the
    # update task can change a store's PC, so "changed" there is its plan's word.
    rc, resumo, saida = play("--check")
    confere(rc == 0, "check mode ended with %d:\n%s" % (rc, saida))
    for l in lojas:
        confere(resumo.get(l.nome, {}).get("changed") == 1 and resumo[l.nome]["failed"] == 0,
                "%s in check mode: %s" % (l.nome, resumo.get(l.nome)))
    time.sleep(1)  # the emulators write their log a fraction of a second after a packet
    for l in lojas:
        for i, tipos in l.pacotes().items():
            confere(set(tipos) <= SO_IDENTIFICACAO, "%s printer %d got %s in check mode" % (l.nome, i, tipos))
    plano = relatorio()
    confere(len(plano) == 5 and all(x["plan"] == "update" for x in plano.values()), "plan report: %s" % plano)
    confere("update: 5;" in saida, "the plan's summary: %s" % saida)

    # 2. For real, in batches: loja3 fails for its silent printer; the others change.
    rc, resumo, saida = play()
    confere(rc != 0, "a failed host fails the run")
    # A host whose task failed is counted as failed, not changed, whatever its printers did: the
    # report says which of its printers were updated.
    for l in lojas:
        falhou = l.nome == "loja3"
        h = resumo.get(l.nome, {})
        confere(h.get("changed") == (0 if falhou else 1), "%s changed: %s" % (l.nome, h))
        confere(h.get("failed") == (1 if falhou else 0), "%s failed: %s" % (l.nome, h))
    confere(re.search(r"1 de 2 impressoras falharam: %s: failed_in_update_mode Impressora não responde!"
                      % re.escape(lojas[2].enderecos[1]), saida) is not None,
            "loja3's message names its failed printer:\n%s" % saida)
    falhos = resultados_que_falharam(saida)
    confere(list(falhos) == ["loja3"], "failed hosts: %s" % list(falhos))
    for host, resultado in falhos.items():
        confere_resultado(resultado, host)
    final = relatorio()
    confere(len(final) == 5, "report of every printer of every host: %s" % final)
    for l in lojas:
        for i, endereco in enumerate(l.enderecos):
            calada = l.nome == "loja3" and i == 1
            x = final.get((l.nome, endereco), {})
            confere(x.get("result") == ("failed_in_update_mode" if calada else "updated"), "report %s %s" % (l.nome, x))
            recebida = l.recebida(i)
            confere(calada == (recebida == b"") and (calada or recebida[:len(IMAGEM)] == IMAGEM),
                    "%s printer %d image" % (l.nome, i))

    # 3. Again: nothing to change; loja3's silent printer fails again, its other one is up to date.
    rc, resumo, saida = play()
    for l in lojas:
        h = resumo.get(l.nome, {})
        if h.get("changed") != 0 or (h.get("failed") == 1) != (l.nome == "loja3"):
            print(saida)
        confere(h.get("changed") == 0, "%s changed the second time: %s" % (l.nome, h))
        confere((h.get("failed") == 1) == (l.nome == "loja3"), "%s failed the second time: %s" % (l.nome, h))
    outra = relatorio()
    confere(sum(x["result"] == "up_to_date" for x in outra.values()) == 4, "second report: %s" % outra)

    # 4. The update module alone, case by case, each task's result kept.
    atual = Loja("atual", 1, ["--firmware-version", "03.20.00", "--date", "04/10/2017 08:00:00"])
    lojas.append(atual)
    boa = atual.enderecos[0]
    porta = boa.rsplit(":", 1)[1]
    # Stand-ins for the program: one that crashes after its first line, one that leaves the second
    # printer without a result.
    programas = {}
    for nome, fim in (("quebra", "kill -SEGV $$"), ("esquece", "exit 0")):
        programas[nome] = os.path.join(TRABALHO, nome + ".sh")
        with open(programas[nome], "w", encoding="utf-8") as arquivo:
            arquivo.write("#!/bin/sh\n"
                          "echo '{\"schema\":1,\"target\":\"%s\",\"result\":\"up_to_date\",\"exit_code\":3}'\n"
                          "%s\n" % (boa, fim))
        os.chmod(programas[nome], 0o755)
    zq417 = ZQ417
    casos = [
        # name, module arguments, check mode
        ("quebra_de_linha", {"targets": [boa + "\n127.0.0.1:9"], "zq417": zq417}, False),
        ("comentario", {"targets": ["#127.0.0.1:9"], "zq417": zq417}, False),
        ("em_branco", {"targets": [boa, "  "], "zq417": zq417}, False),
        ("programa_que_cai", {"targets": [boa, "127.0.0.1:9"], "zq417": programas["quebra"]}, False),
        ("programa_que_esquece", {"targets": [boa, "127.0.0.1:9"], "zq417": programas["esquece"]}, False),
        ("duas_grafias", {"targets": [boa, "127.000.000.001:" + porta], "zq417": zq417}, False),
        ("atual_plano_sem_tolerar", {"targets": [boa], "zq417": zq417, "tolerate": []}, True),
        ("atual_de_verdade_sem_tolerar", {"targets": [boa], "zq417": zq417, "tolerate": []}, False),
        ("atual_plano", {"targets": ["127.000.000.001:" + porta], "zq417": zq417}, True),
        ("atual_de_verdade", {"targets": [boa], "zq417": zq417}, False),
    ]
    saida_casos = os.path.join(TRABALHO, "casos.json")
    tarefas = [{"name": nome, "zq417.fleet.update": argumentos, "register": nome, "ignore_errors": True,
                "check_mode": verificacao} for nome, argumentos, verificacao in casos]
    tarefas.append({"name": "guarda", "copy": {
        "content": "{{ {%s} | to_json }}" % ", ".join("'%s': %s" % (n, n) for n, _, _ in casos),
        "dest": saida_casos}, "check_mode": False})
    livro = os.path.join(TRABALHO, "casos.yml")
    with open(livro, "w", encoding="utf-8") as arquivo:
        json.dump([{"hosts": "localhost", "connection": "local", "gather_facts": False, "tasks": tarefas}],
                  arquivo)
    r = subprocess.run(["ansible-playbook", "-i", "localhost,", livro], env=ambiente_ansible(),
                       capture_output=True, text=True, timeout=300)
    confere(r.returncode == 0 and os.path.exists(saida_casos), "the cases' playbook:\n%s%s" % (r.stdout, r.stderr))
    with open(saida_casos, encoding="utf-8") as arquivo:
        vistos = json.load(arquivo)

    def caso(nome, falhou, trecho):
        v = vistos.get(nome, {})
        confere(v.get("failed", False) == falhou and trecho in v.get("msg", ""),
                "%s: failed=%s msg=%r" % (nome, v.get("failed"), v.get("msg")))
        return v

    caso("quebra_de_linha", True, "targets recusados: 1 (")
    caso("quebra_de_linha", True, "tem uma quebra de linha")
    caso("comentario", True, "começa com #")
    caso("em_branco", True, "2 ('  '): está em branco")
    cai = caso("programa_que_cai", True, "terminou de modo inesperado (código -11)")
    confere(cai.get("rc") == -11, "the crash's rc: %s" % cai.get("rc"))
    caso("programa_que_esquece", True, "sem resultado do zq417 para: 127.0.0.1:9")
    caso("duas_grafias", True, "já foi dada")
    # Check mode and the real run agree, on failing and on passing.
    caso("atual_plano_sem_tolerar", True, "1 de 1 impressoras falharam: %s: current" % boa)
    caso("atual_de_verdade_sem_tolerar", True, "1 de 1 impressoras falharam: %s: up_to_date" % boa)
    caso("atual_plano", False, "")
    caso("atual_de_verdade", False, "")
    confere(os.listdir(TEMPORARIOS) == [], "temporary files left: %s" % os.listdir(TEMPORARIOS))
    time.sleep(1)
    confere(set(atual.pacotes().get(0, [])) <= SO_IDENTIFICACAO,
            "the up-to-date printer got more than identification: %s" % atual.pacotes())
finally:
    for l in lojas:
        l.termina()
    if not falhas:
        shutil.rmtree(TRABALHO, ignore_errors=True)

print("%d faults" % len(falhas))
sys.exit(1 if falhas else 0)
