# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Quen Korvelle developers
"""Decodes SMS-SUBMIT PDUs with Gammu, a decoder the program does not share.

Each argument is one PDU in hexadecimal, service centre field first. Prints
one JSON object per PDU, in order, then one for the parts joined by Gammu.
"""
import json
import sys

import gammu

sys.stdout.reconfigure(encoding="utf-8")

decoded = []
for pdu in sys.argv[1:]:
    try:
        message = gammu.DecodePDU(bytes.fromhex(pdu), SMSC=True)
    except Exception as error:  # any refusal is an answer the test reads
        print(json.dumps({"error": str(error)}, ensure_ascii=False))
        continue
    decoded.append(message)
    udh = message["UDH"]
    # Gammu's own strings end at the first NUL; the binding hands over as
    # many characters as the message had septets, so each escape pair leaves
    # one character of whatever follows. The encoder never sends a NUL.
    text = message["Text"].split("\x00", 1)[0]
    print(json.dumps({
        "type": message["Type"],
        "smsc": message["SMSC"]["Number"],
        "number": message["Number"],
        "coding": message["Coding"],
        "text": text,
        "length": message["Length"],
        "class": message["Class"],
        "rejectDuplicates": message["RejectDuplicates"],
        "udhType": udh["Type"],
        "udh": udh["Text"].hex().upper(),
        "reference": udh["ID8bit"],
        "total": udh["AllParts"],
        "sequence": udh["PartNumber"],
    }, ensure_ascii=False))

# Gammu's own reassembly of concatenated parts: one text per message it
# linked, None for a message it did not join.
# LinkSMS never returns for a part numbered outside 1..total: such a part is
# a fault the test finds in the parts themselves.
sane = all(1 <= m["UDH"]["PartNumber"] <= m["UDH"]["AllParts"]
           for m in decoded if m["UDH"]["Type"] != "NoUDH")
joined = []
for group in gammu.LinkSMS([[message] for message in decoded]) if decoded and sane else []:
    info = gammu.DecodeSMS(group)
    joined.append("".join(entry["Buffer"] or "" for entry in info["Entries"]) if info else None)
print(json.dumps({"joined": joined}, ensure_ascii=False))
