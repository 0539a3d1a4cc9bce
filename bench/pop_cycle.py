#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Quen Korvelle developers
# One mail check the way a short script would do it, as the yardstick for the
# program's cycle: log on, STAT, then TOP n 0 for each message from 1, take
# From: and Subject: from the headers and page for the first message whose
# sender contains a list entry (letter case ignored); QUIT.
#
#   pop_cycle.py server.json Sender.dat
#
# Prints the number of the message that would page, or 0.

import json
import poplib
import sys

with open(sys.argv[1]) as f:
    server = json.load(f)
with open(sys.argv[2], encoding="utf-8") as f:
    entries = f.read().splitlines()

pop = poplib.POP3(server["host"], server["port"])
pop.user(server["user"])
pop.pass_(server["password"])
count, size = pop.stat()

page = 0
for number in range(1, count + 1):
    response, lines, octets = pop.top(number, 0)
    sender = ""
    subject = ""
    for line in lines:
        text = line.decode("utf-8", errors="replace")
        if not sender and text.lower().startswith("from:"):
            sender = text[5:].strip()
        elif not subject and text.lower().startswith("subject:"):
            subject = text[8:].strip()
    for entry in entries:
        if entry.lower() in sender.lower():
            page = number
            break
    if page:
        break

pop.quit()
print(page)
