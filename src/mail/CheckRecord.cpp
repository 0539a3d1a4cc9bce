// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "CheckRecord.h"

namespace {

// Whether a message's value passes a filter of the given mode; a mode the
// program does not know never passes.
bool passes(FilterMode mode, bool match)
{
    switch (mode) {
    case FilterMode::Off:
        return true;
    case FilterMode::InList:
        return match;
    case FilterMode::NotInList:
        return !match;
    case FilterMode::Unknown:
        return false;
    }
    // A value outside the enumerators falls through to here and fails like Unknown.
    return false;
}

// Characters that would change the direction of the text around them or
// break its line.
bool reordersOrBreaks(char16_t c)
{
    // Tab, CR and LF are missing here because visibleValue handles everything below 0x20 before it
    // asks.
    return c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069)
        || c == 0x2028 || c == 0x2029 || c == 0x061c;
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

FilterVerdict FilterVerdict::of(FilterMode mode, const ListMatcher &list, const QString &value)
{
    FilterVerdict verdict;
    // Tested first, so the empty matcher handed in for a filter that is off gives FilterOff and
    // not ListEmpty.
    if (mode == FilterMode::Off) {
        verdict.reason = Reason::FilterOff;
    } else if (list.entryCount() == 0) {
        verdict.reason = Reason::ListEmpty;
    } else if (value.isEmpty()) {
        verdict.reason = Reason::NoValue;
    } else if (const std::optional<ListMatcher::Match> match = list.firstMatch(value)) {
        verdict.reason = Reason::Matched;
        verdict.entryIndex = match->index;
        // The entry is kept in its display form, possibly cut, so it is for showing and not for
        // comparing with the list.
        verdict.entry = visibleValue(match->entry);
    } else {
        verdict.reason = Reason::NoEntryContained;
    }
    // Every reason but Matched counts as no match. An empty list or a missing header therefore
    // passes under NotInList and fails under InList.
    verdict.passed = passes(mode, verdict.reason == Reason::Matched);
    return verdict;
}

void CheckRecord::addMessage(const MessageRecord &message)
{
    // With 70 messages, the first 64 are appended, then the last slot is overwritten six times:
    // records 1 to 63 and 70 remain, and omitted is 6.
    if (messages.size() < MaxMessages) {
        messages.append(message);
        return;
    }
    // The last one examined stays: it is the one that paged, or the last chance to.
    messages.last() = message;
    // Keeps messages.size() + omitted equal to the messages added; whoever clears the list must
    // reset this too.
    ++omitted;
}

QString visibleValue(const QString &value, qsizetype most)
{
    QString out;
    out.reserve(std::min(value.size(), most) + 1);
    qsizetype i = 0;
    // The limit counts UTF-16 units of the input. The result can be longer, as one unit may become
    // eight characters such as <U+202E>.
    for (; i < value.size() && i < most; ++i) {
        const char16_t c = value.at(i).unicode();
        if (c == u'\t') {
            out += QLatin1Char(' ');
        } else if (c < 0x20) {
            // A line feed, 0x0A, becomes 0x240A, so it cannot start a new line.
            out += QChar(char16_t(0x2400 + c)); // the Control Pictures block: ␀ … ␟
        } else if (c == 0x7f) {
            out += QChar(char16_t(0x2421)); // ␡
        } else if ((c >= 0x80 && c < 0xa0) || reordersOrBreaks(c)) {
            // Padded to four digits: 0x85 gives <U+0085>.
            out += QStringLiteral("<U+%1>").arg(QString::number(c, 16).toUpper().rightJustified(4, u'0'));
        } else if (QChar::isHighSurrogate(c) && i + 1 == most) {
            // With a limit of 200 and a pair at 199 and 200, the loop stops at 199; i is still
            // short of the end, so the cut is marked below.
            break; // half a character would be no character
        } else {
            out += QChar(c);
        }
    }
    // A value of exactly `most` units ends the loop with i at its size and gets no mark.
    if (i < value.size())
        out += QChar(char16_t(0x2026)); // …
    return out;
}

QString filterModeText(FilterMode mode, bool sender)
{
    switch (mode) {
    case FilterMode::Off:
        return QStringLiteral("off");
    case FilterMode::InList:
        return sender ? QStringLiteral("page if the sender is in the list")
                      : QStringLiteral("page if the subject is in the list");
    case FilterMode::NotInList:
        return sender ? QStringLiteral("page if the sender is NOT in the list")
                      : QStringLiteral("page if the subject is NOT in the list");
    case FilterMode::Unknown:
        return QStringLiteral("an unknown setting, which no message passes");
    }
    return {};
}

QString verdictText(const FilterVerdict &verdict, bool sender)
{
    const QString list = sender ? QStringLiteral("sender list") : QStringLiteral("subject list");
    QString why;
    switch (verdict.reason) {
    // Both arguments go into one arg() call, so a "%2" inside an entry is not replaced. The index
    // counts from 0, the text from 1.
    case FilterVerdict::Reason::Matched:
        // Short, the entry first: a narrow column still shows it.
        why = QStringLiteral("contains %1 (list entry %2)")
                  .arg(quoted(verdict.entry), QString::number(verdict.entryIndex + 1));
        break;
    case FilterVerdict::Reason::FilterOff:
        why = QStringLiteral("not filtered");
        break;
    case FilterVerdict::Reason::ListEmpty:
        why = QStringLiteral("the %1 is empty").arg(list);
        break;
    case FilterVerdict::Reason::NoEntryContained:
        why = QStringLiteral("contains no entry of the %1").arg(list);
        break;
    case FilterVerdict::Reason::NoValue:
        why = sender ? QStringLiteral("no From header (or an empty one)")
                     : QStringLiteral("no Subject header (or an empty one)");
        break;
    }
    // The reason alone does not tell the result: a match passes under InList but fails under
    // NotInList.
    return why + (verdict.passed ? QStringLiteral(": passes") : QStringLiteral(": fails"));
}

QString decisionText(const MessageRecord &message)
{
    switch (message.decision) {
    case MessageRecord::Decision::Page:
        return QStringLiteral("page");
    case MessageRecord::Decision::Next:
        return QStringLiteral("no page");
    case MessageRecord::Decision::Unreadable:
        return QStringLiteral("skipped as unreadable: ") + message.unreadable;
    }
    return {};
}

QString messageLine(const MessageRecord &message)
{
    // Must come first: an unreadable record has default verdicts, which would read as "not
    // filtered: fails".
    if (message.decision == MessageRecord::Decision::Unreadable)
        return QStringLiteral("Message %1: %2").arg(message.number).arg(decisionText(message));
    // A header that literally says (none) still differs from a missing one, because it is quoted.
    const auto value = [](const QString &text) { return text.isEmpty() ? QStringLiteral("(none)") : quoted(text); };
    // One arg() call for all six, since header text may itself contain "%4" and chained calls
    // would fill that in.
    return QStringLiteral("Message %1: From %2: %3; Subject %4: %5; %6")
        .arg(QString::number(message.number), value(message.from), verdictText(message.sender, true),
             value(message.subject), verdictText(message.subjectVerdict, false), decisionText(message));
}
