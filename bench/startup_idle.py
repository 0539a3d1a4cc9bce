#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Quen Korvelle developers
"""Start-up time and idle cost of the program.

start-up: from starting the process until it logs that it watches the mailbox
(loaded, hidden, check timer on), over several runs; the median is reported.
idle: the program left hidden for a while; its CPU time and wake-ups
(voluntary context switches of all its threads) over that time.

Usage: bench/startup_idle.py BINARY [--runs N] [--idle-seconds S]
"""
import argparse
import os
import pathlib
import select
import statistics
import subprocess
import sys
import tempfile
import time

READY = b"Watching the mailbox"


def make_home(root):
    folder = pathlib.Path(root) / "config" / "Quen Korvelle"
    folder.mkdir(parents=True)
    (folder / "Quen Korvelle.conf").write_text(
        "[General]\nEmailHost=pop.invalid\nEmailUserID=user\nEmailPassword=~~~~\n"
        "COMPort=1\nPageSequence=ATDT1,,2\nInterval=5\n")
    env = dict(os.environ)
    env.update(XDG_CONFIG_HOME=str(pathlib.Path(root) / "config"), QT_QPA_PLATFORM="offscreen")
    return env


def start(binary, env):
    t0 = time.perf_counter()
    proc = subprocess.Popen([binary], env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
    seen = b""
    while READY not in seen:
        ready, _, _ = select.select([proc.stderr], [], [], 10)
        if not ready:
            proc.kill()
            sys.exit("the program did not report ready within 10 s")
        chunk = os.read(proc.stderr.fileno(), 4096)
        if not chunk:
            sys.exit("the program ended before it was ready: " + seen.decode(errors="replace"))
        seen += chunk
    return proc, time.perf_counter() - t0


def cpu_and_wakeups(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    cpu = (int(fields[11]) + int(fields[12])) / ticks
    switches = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches"):
                    switches += int(line.split()[1])
    return cpu, switches


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--runs", type=int, default=20)
    ap.add_argument("--idle-seconds", type=int, default=180)
    args = ap.parse_args()

    with tempfile.TemporaryDirectory() as root:
        env = make_home(root)
        times = []
        for _ in range(args.runs):
            proc, took = start(args.binary, env)
            times.append(took)
            proc.terminate()
            proc.wait()
        print(f"start-up until hidden with the timer on: median {statistics.median(times) * 1000:.1f} ms, "
              f"min {min(times) * 1000:.1f} ms, max {max(times) * 1000:.1f} ms over {args.runs} runs")

        if args.idle_seconds > 0:
            proc, _ = start(args.binary, env)
            time.sleep(1)
            cpu0, sw0 = cpu_and_wakeups(proc.pid)
            time.sleep(args.idle_seconds)
            cpu1, sw1 = cpu_and_wakeups(proc.pid)
            proc.terminate()
            proc.wait()
            print(f"idle for {args.idle_seconds} s: CPU {(cpu1 - cpu0) * 1000:.0f} ms, "
                  f"{sw1 - sw0} wake-ups ({(sw1 - sw0) / args.idle_seconds:.2f} per second)")


if __name__ == "__main__":
    main()
