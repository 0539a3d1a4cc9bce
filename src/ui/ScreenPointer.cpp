// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "ScreenPointer.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

bool haveGui()
{
    // Without an application object, or with a plain QCoreApplication, the cast gives null and
    // both functions below leave the cursor alone.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

void setScreenPointer(PointerShape shape)
{
    if (!haveGui())
        return;
    if (shape == PointerShape::Default) {
        // Qt stacks override cursors and each restore pops one, so the loop runs until none is
        // left.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        return;
    }
    const QCursor cursor(shape == PointerShape::Hourglass ? Qt::WaitCursor : Qt::BusyCursor);
    // Replacing the top entry keeps the stack from growing: Hourglass, then ArrowHourglass, leaves
    // one.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(cursor);
    else
        QGuiApplication::setOverrideCursor(cursor);
}

PointerShape screenPointer()
{
    if (!haveGui() || !QGuiApplication::overrideCursor())
        return PointerShape::Default;
    // Any override other than the wait cursor reads as ArrowHourglass.
    return QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor ? PointerShape::Hourglass
                                                                          : PointerShape::ArrowHourglass;
}
