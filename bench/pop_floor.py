#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Quen Korvelle developers
# The least time a check of this mailbox can take against this server: the
# same commands as the cycle (USER, PASS, STAT, TOP n 0 for every message,
# QUIT) over a bare socket, with no parsing and no matching, so that nearly all
# of its wall time is the server's. With --window W the TOP commands go out
# in a sliding window of W (POP3 PIPELINING), written as soon as a reply has
# been read, as a pipelining client at its simplest does.
#
#   pop_floor.py server.json [--window W]
#
# Prints the number of headers fetched and the session's own wall time, from
# before connecting until QUIT is answered (no interpreter start-up), as JSON.

import json
import socket
import sys
import time

with open(sys.argv[1]) as f:
    server = json.load(f)
window = 1
if len(sys.argv) == 4 and sys.argv[2] == "--window":
    window = max(1, int(sys.argv[3]))

started = time.perf_counter()
connection = socket.create_connection((server["host"], server["port"]))
replies = connection.makefile("rb")


def command(text):
    connection.sendall(text.encode() + b"\r\n")
    return replies.readline()


replies.readline()
command("USER " + server["user"])
command("PASS " + server["password"])
count = int(command("STAT").split()[1])
if window == 1:
    for number in range(1, count + 1):
        command(f"TOP {number} 0")
        while replies.readline() != b".\r\n":
            pass
else:
    connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    sent = min(count, window)
    connection.sendall(b"".join(f"TOP {n} 0\r\n".encode() for n in range(1, sent + 1)))
    for number in range(1, count + 1):
        while replies.readline() != b".\r\n":
            pass
        if sent < count:
            sent += 1
            connection.sendall(f"TOP {sent} 0\r\n".encode())
command("QUIT")
print(json.dumps({"headers": count, "session_wall_s": time.perf_counter() - started}))
