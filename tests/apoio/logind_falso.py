#!/usr/bin/python3
"""A stand-in for logind on a test's own system bus: answers Inhibit as logind does, with the write
end of a pipe that stands for the lock, and writes every lock taken and every lock released (its
descriptor closed by every holder) to a JSON log, in the order they happen.

    logind_falso.py LOG

The bus is the one DBUS_SYSTEM_BUS_ADDRESS names. Prints "pronto" once it owns logind's name."""

import json
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

LOG = sys.argv[1]
eventos = []


def grava():
    # Written whole and moved in place: a reader never sees half a log.
    provisorio = LOG + ".tmp"
    with open(provisorio, "w", encoding="utf-8") as arquivo:
        json.dump(eventos, arquivo, ensure_ascii=False)
    os.replace(provisorio, LOG)


class Manager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        trava = sum(1 for e in eventos if e["event"] == "inhibit")
        leitura, escrita = os.pipe()
        eventos.append({"event": "inhibit", "lock": trava, "what": what, "who": who, "why": why,
                        "mode": mode})
        grava()

        def solta(descritor, _condicao):
            os.close(descritor)
            eventos.append({"event": "released", "lock": trava})
            grava()
            return False

        # The read end hangs up once every copy of the write end is closed.
        GLib.unix_fd_add_full(GLib.PRIORITY_HIGH, leitura, GLib.IO_HUP | GLib.IO_ERR, solta)
        resposta = dbus.types.UnixFd(escrita)
        os.close(escrita)
        return resposta


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    barramento = dbus.SystemBus()
    nome = dbus.service.BusName("org.freedesktop.login1", barramento)
    Manager(barramento, "/org/freedesktop/login1")
    grava()
    print("pronto", flush=True)
    GLib.MainLoop().run()
    del nome


if __name__ == "__main__":
    main()
