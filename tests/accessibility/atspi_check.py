#!/usr/bin/python3
"""Reads every display window through the desktop accessibility bus and compares each
value's accessible name with the text the window shows.

Runs inside a session bus and an X server (see run_atspi_check.sh). It starts zuno-sim
with one controller of each of six models, and the display host, which opens the seven
display windows over the real main window and port. For slot 1 and then slot 6 the host
holds the windows still and prints what every value shows; each value must then read,
through the bus, as shown, with its caption as its description and as the label that
labels it. Exit status 0 when every value reads as shown.
"""
import argparse
import json
import os
import select
import subprocess
import sys
import tempfile
import time

import pyatspi

HOST_NAME = "zuno-access-host"
MODELS = ["KVS", "PRX-T", "GZO1", "TERMA", "GZO2", "RT-58HW"]  # slots 1..6
SETTLE_S = 20  # the bus may lag behind a change of name


class Lines:
    """Lines of a process's output, read as they come (no buffering in between)."""

    def __init__(self, proc):
        self.fd = proc.stdout.fileno()
        self.buffer = b""

    def next(self, prefix, timeout):
        """The next line starting with prefix, or None after timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                text = line.decode("utf-8", "replace")
                if text.startswith(prefix):
                    return text[len(prefix):].strip()
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                return None
            chunk = os.read(self.fd, 65536)
            if not chunk:
                return None
            self.buffer += chunk


def make_prefix(root):
    zuno = os.path.join(root, "drive_c", "ZUNO")
    os.makedirs(zuno)
    os.makedirs(os.path.join(root, "dosdevices"))
    lines = ["0"] + [str(m) for m in range(1, 7)] + ["65"] * 6 + ["C:\\ZUNO\\", "0", "49688401"]
    with open(os.path.join(zuno, "ZUNO.CFG"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("latin-1"))


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == HOST_NAME:
            return app
    return None


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def labelled_by(node):
    names = []
    for rel in node.getRelationSet():
        if rel.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [rel.getTarget(i).name for i in range(rel.getNTargets())]
    return names


def mismatches(app, expected):
    """Every difference between what the bus reads and what the windows show."""
    wrong = []
    frames = {w.name: w for w in app if w is not None}
    for window in expected["windows"]:
        title = window["title"]
        frame = frames.get(title)
        if frame is None:
            wrong.append(f"{title}: window not on the bus")
            continue
        by_caption = {}
        for node in descendants(frame):
            if node.description:
                by_caption.setdefault(node.description, []).append(node)
        for value in window["values"]:
            caption, shown = value["caption"], value["shown"]
            nodes = by_caption.get(caption, [])
            if len(nodes) != 1:
                wrong.append(f"{title} / {caption}: {len(nodes)} values so described")
                continue
            node = nodes[0]
            if node.name != shown:
                wrong.append(f"{title} / {caption}: reads {node.name!r}, shows {shown!r}")
            if node.getRole() != pyatspi.ROLE_LABEL:
                wrong.append(f"{title} / {caption}: read as a {node.getRoleName()}")
            if labelled_by(node) != [caption]:
                wrong.append(f"{title} / {caption}: labelled by {labelled_by(node)!r}")
    return wrong


def check(expected):
    deadline = time.monotonic() + SETTLE_S
    while True:
        app = find_app()
        wrong = mismatches(app, expected) if app else ["host not on the bus"]
        if not wrong or time.monotonic() > deadline:
            return wrong
        time.sleep(0.5)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bin", required=True, help="folder of zuno-sim and zuno-access-host")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as prefix:
        make_prefix(prefix)
        env = dict(os.environ, ZUNO_PREFIX=prefix, QT_QPA_PLATFORM="xcb",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        slots = []
        for slot, model in enumerate(MODELS, 1):
            slots += ["--slot", f"{slot}={model}"]
        sim = subprocess.Popen(
            [os.path.join(args.bin, "zuno-sim"), "--link",
             os.path.join(prefix, "dosdevices", "com1"), "--speed", "4",
             "--phase-seconds", "2"] + slots,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        host = None
        failures = []
        checked = 0
        try:
            if Lines(sim).next("ready", 10) is None:
                print("zuno-sim did not start", file=sys.stderr)
                return 2
            # Running cycles, so that the phase fields show names.
            sim.stdin.write(b"start 1\nstart 6\n")
            sim.stdin.flush()
            host = subprocess.Popen([os.path.join(args.bin, "zuno-access-host")],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
            host_lines = Lines(host)
            if host_lines.next("started", 20) is None:
                print("the display host did not start", file=sys.stderr)
                return 2
            for slot in (1, 6):
                host.stdin.write(f"show {slot}\n".encode())
                host.stdin.flush()
                line = host_lines.next("values ", 30)
                if line is None:
                    failures.append(f"slot {slot}: the host printed no values")
                    continue
                expected = json.loads(line)
                checked += sum(len(w["values"]) for w in expected["windows"])
                failures += [f"slot {slot}: {w}" for w in check(expected)]
        finally:
            for proc in (host, sim):
                if proc is None:
                    continue
                try:
                    proc.stdin.write(b"quit\n")
                    proc.stdin.flush()
                except (BrokenPipeError, ValueError):
                    pass
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
    for f in failures:
        print(f)
    print(f"{checked} values read, {len(failures)} wrong")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
