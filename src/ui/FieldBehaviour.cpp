// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "FieldBehaviour.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

CharacterFilter::CharacterFilter(QString allowed, int most, QObject *parent)
    : QValidator(parent), m_allowed(std::move(allowed)), m_most(most)
{
}

// Filters by rewriting the text in place and accepting it, so the field takes over the shortened
// text and the moved caret. A refusal leaves both arguments as they came.
QValidator::State CharacterFilter::validate(QString &input, int &pos) const
{
    QString kept;
    kept.reserve(input.size());
    int newPos = pos;
    for (qsizetype i = 0; i < input.size(); ++i) {
        // The caret moves back by one for each dropped character before it: with digits allowed,
        // "1a2" and caret 3 become "12" and caret 2.
        if (m_allowed.contains(input.at(i)))
            kept += input.at(i);
        else if (i < pos)
            --newPos;
    }
    // Measured after the dropping, so a long paste still fits when enough of it is filtered out.
    if (kept.size() > m_most)
        return Invalid;
    input = kept;
    pos = newPos;
    return Acceptable;
}

namespace {

class SelectAllOnFocus final : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn) {
            // After the event that brought the focus: a mouse press would
            // otherwise put the caret back where it was clicked.
            auto *field = static_cast<QLineEdit *>(watched);
            // The field is the timer's context object, so the call lapses if the field is
            // destroyed first.
            QTimer::singleShot(0, field, &QLineEdit::selectAll);
        }
        return false;
    }
};

class KeepSelectionOnTab final : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::FocusIn)
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Other reasons, such as a mouse click, reach the field unchanged.
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && reason != Qt::ShortcutFocusReason)
            return false;
        // The same focus, arriving for no particular reason, selects nothing.
        QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
        // This event passes through the same filter again, but its reason is none of the three
        // above, so it goes on to the field instead of looping. Returning true then stops the
        // original.
        QCoreApplication::sendEvent(watched, &plain);
        return true;
    }
};

class TypeInCapitals final : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        const QString text = key->text();
        // Keys such as Backspace and Enter carry no printable text and keep their normal handling.
        if (text.isEmpty() || !text.at(0).isPrint())
            return false;
        QString capitals;
        for (const QChar c : text)
            capitals += c.toUpper(); // a character without a capital stays as it is
        if (capitals == text)
            return false;
        // insert() replaces the selection and obeys the field's validator, as ordinary typing
        // does. Returning true keeps the small letter from being typed as well.
        static_cast<QLineEdit *>(watched)->insert(capitals);
        return true;
    }
};

} // namespace

void selectAllOnFocus(QLineEdit *field)
{
    // The field owns its filter, which goes when the field does.
    field->installEventFilter(new SelectAllOnFocus(field));
}

void keepSelectionOnTab(QWidget *field)
{
    field->installEventFilter(new KeepSelectionOnTab(field));
}

void typeInCapitals(QLineEdit *field)
{
    field->installEventFilter(new TypeInCapitals(field));
}
