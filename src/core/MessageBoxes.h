// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#pragma once

#include <QString>

enum class BoxIcon { None, Stop, Exclamation, Information, Question };
enum class BoxButtons { Ok, YesNo };
// None: the box was given no answer, as the program ended while it waited.
enum class BoxAnswer { Ok, Yes, No, None };

// Every box of the program goes through here, so that tests can record what
// the user would see and answer it. Texts break lines with CR LF; with Yes and
// No, Yes is the default button, and only a click on one of them answers:
// neither is taken for Escape or the window's close button. An empty title is
// passed on as empty.
class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    // A box whose answer the caller goes by: it waits for the user's click.
    virtual BoxAnswer show(const QString &text, const QString &title, BoxIcon icon,
                           BoxButtons buttons = BoxButtons::Ok) = 0;
    // A notice with an OK button that returns at once: on a desk with nobody
    // at it, a box that waited for a click would hold up every check after
    // it. A newer notice of the same `kind` takes the place of one still
    // open, so that a failure that repeats leaves one box, not a pile.
    virtual void notify(const QString &kind, const QString &text, const QString &title, BoxIcon icon) = 0;
};
