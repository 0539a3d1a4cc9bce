# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Quen Korvelle developers
"""Makes SMS-DELIVER PDUs with Gammu, an encoder the program does not share.

Each argument is a JSON object: "number" (the sender), "text", "unicode"
(true for UCS-2), "parts" ("single", "concat8" or "concat16"), "time"
(ISO 8601, no offset: Gammu writes the offset 0). Prints one JSON list per
argument: the PDUs in hexadecimal, service centre field first.
"""
import datetime
import json
import sys

import gammu

ENTRY = {"single": "Text", "concat8": "ConcatenatedTextLong", "concat16": "ConcatenatedTextLong16bit"}

for argument in sys.argv[1:]:
    wanted = json.loads(argument)
    messages = gammu.EncodeSMS({
        "Class": -1,
        "Unicode": bool(wanted.get("unicode")),
        "Entries": [{"ID": ENTRY[wanted.get("parts") or "single"], "Buffer": wanted["text"]}],
    })
    pdus = []
    for message in messages:
        message.update({
            "Number": wanted["number"],
            "SMSC": {"Location": 0, "Number": "+4917000000"},
            "DateTime": datetime.datetime.fromisoformat(wanted.get("time", "2026-03-04T05:06:07")),
            "Type": "Deliver", "Folder": 1, "Location": 0, "State": "UnRead", "Memory": "SM", "InboxFolder": 1,
        })
        pdus.append(gammu.EncodePDU(message, Layout="Deliver").hex().upper())
    print(json.dumps(pdus))
