// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include "Pop3Connection.h"
#include "Timings.h"

#include <memory>
#include <optional>

// A POP3 connection opened as the check opens one, for tests that talk to a
// server themselves: the connection, or none and the refusal. (Tests that use
// it link korvelle_mail.)
struct OpenedConnection
{
    std::unique_ptr<Pop3Connection> connection;
    std::optional<Pop3Refusal> refusal;

    static OpenedConnection open(const QString &host, quint16 port, const Timings &timings,
                                 ConnectionSecurity security = ConnectionSecurity::None, const TlsOptions &tls = {})
    {
        OpenedConnection opened;
        Pop3Opening opening = Pop3Connection::open(host, port, security, tls, timings);
        if (Pop3Refusal *refused = std::get_if<Pop3Refusal>(&opening))
            opened.refusal = std::move(*refused);
        else
            opened.connection = std::move(std::get<std::unique_ptr<Pop3Connection>>(opening));
        return opened;
    }
};
