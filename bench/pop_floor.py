#!/usr/bin/python3
# The least time a check of this mailbox can take against this server: the
# same commands as the cycle (USER, PASS, STAT, TOP n 0 for every message,
# QUIT) over a bare socket, with no parsing and no matching, so that nearly all
# of its wall time is the server's.
#
#   pop_floor.py server.json
#
# Prints the number of headers fetched.

import json
import socket
import sys

with open(sys.argv[1]) as f:
    server = json.load(f)

connection = socket.create_connection((server["host"], server["port"]))
replies = connection.makefile("rb")


def command(text):
    connection.sendall(text.encode() + b"\r\n")
    return replies.readline()


replies.readline()
command("USER " + server["user"])
command("PASS " + server["password"])
count = int(command("STAT").split()[1])
for number in range(1, count + 1):
    command(f"TOP {number} 0")
    while replies.readline() != b".\r\n":
        pass
command("QUIT")
print(count)
