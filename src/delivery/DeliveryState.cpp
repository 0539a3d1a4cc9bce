// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "DeliveryState.h"

#include "SafeFile.h"
#include "SettingsStore.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcDeliveryState, "korvelle.delivery.state", QtInfoMsg)

namespace {

const QByteArray kHeading = "# Quen Korvelle: pages awaiting an answer, mail kept for later pages.\n";
// The policy keeps at most kMostAwaitingAnswers pages awaiting an answer,
// each of a few hundred characters; anything far larger is none of ours.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

bool readNumber(const QByteArray &text, qint64 *number)
{
    bool ok = false;
    *number = text.toLongLong(&ok);
    return ok && *number >= 0;
}

QByteArray heldText(const HeldMail &held)
{
    return QByteArray::number(held.messages) + ' ' + (held.vip ? "1" : "0") + ' ' + timeField(held.firstAt) + ' '
        + textField(held.firstText);
}

bool readHeld(const QList<QByteArray> &fields, HeldMail *held)
{
    if (fields.size() != 5)
        return false;
    held->vip = fields.at(2) == "1";
    held->firstText = textOfField(fields.at(4));
    return readNumber(fields.at(1), &held->messages) && readTimeField(fields.at(3), &held->firstAt);
}

// A reply code: digits, no more than a code is ever given.
bool isCode(QByteArrayView text)
{
    return !text.isEmpty() && text.size() <= 9
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool readUsedCodes(const QList<QByteArray> &fields, QList<UsedCode> *codes)
{
    const QDate day = QDate::fromString(QString::fromLatin1(fields.value(1)), Qt::ISODate);
    if (fields.size() < 3 || !day.isValid() || codes->size() + fields.size() - 2 > DeliveryState::MostUsedCodes)
        return false;
    for (qsizetype i = 2; i < fields.size(); ++i) {
        if (!isCode(fields.at(i)))
            return false;
    }
    for (qsizetype i = 2; i < fields.size(); ++i)
        codes->append({QString::fromLatin1(fields.at(i)), day});
    return true;
}

bool readAwaiting(const QList<QByteArray> &fields, AwaitingAnswer *page)
{
    if (fields.size() != 10)
        return false;
    page->code = QString::fromLatin1(fields.at(3));
    page->number = textOfField(fields.at(4));
    page->escalated = fields.at(8) == "1";
    page->text = textOfField(fields.at(9));
    return isCode(fields.at(3)) && !page->number.isEmpty() && readNumber(fields.at(1), &page->pageId)
        && readNumber(fields.at(2), &page->orderId) && readTimeField(fields.at(5), &page->orderedAt)
        && readTimeField(fields.at(6), &page->sentAt) && readNumber(fields.at(7), &page->repeatsMade);
}

} // namespace

void HeldMail::add(const QString &text, const QDateTime &at, bool fromVip, qint64 count)
{
    if (isEmpty()) {
        firstText = text;
        firstAt = at;
    }
    messages += count;
    vip = vip || fromVip;
}

void HeldMail::join(const HeldMail &other)
{
    if (!other.isEmpty())
        add(other.firstText, other.firstAt, other.vip, other.messages);
}

bool DeliveryState::isEmpty() const
{
    return awaiting.isEmpty() && usedCodes.isEmpty() && kept.isEmpty() && waiting.isEmpty() && !windowEnds.isValid() && lastHour.isEmpty()
        && failures == 0 && !deadLineEscalated && !damaged;
}

void DeliveryState::shiftTimes(qint64 msecs)
{
    const auto shift = [msecs](QDateTime &at) {
        if (at.isValid())
            at = at.addMSecs(msecs);
    };
    shift(windowEnds);
    for (QDateTime &at : lastHour)
        shift(at);
    for (AwaitingAnswer &page : awaiting) {
        shift(page.orderedAt);
        shift(page.sentAt);
    }
}

void DeliveryState::bringTimesTo(const QDateTime &now, qint64 windowSeconds)
{
    const auto atMost = [](QDateTime &at, const QDateTime &latest) {
        if (at.isValid() && at > latest)
            at = latest;
    };
    atMost(windowEnds, now.addSecs(windowSeconds));
    for (QDateTime &at : lastHour)
        atMost(at, now);
    for (AwaitingAnswer &page : awaiting) {
        atMost(page.orderedAt, now);
        atMost(page.sentAt, now);
    }
}

QString DeliveryStateFile::defaultPath()
{
    return SettingsStore::folderPath() + QLatin1String("/Delivery State");
}

QByteArray DeliveryStateFile::toText(const DeliveryState &state)
{
    QByteArray text = kHeading;
    text += "next-id " + QByteArray::number(state.nextId) + '\n';
    if (state.failures > 0)
        text += "failures " + QByteArray::number(state.failures) + '\n';
    if (state.deadLineEscalated)
        text += "dead-line-escalated 1\n";
    if (state.windowEnds.isValid())
        text += "window-ends " + timeField(state.windowEnds) + '\n';
    for (const QDateTime &at : state.lastHour)
        text += "hour " + timeField(at) + '\n';
    if (!state.kept.isEmpty())
        text += "kept " + heldText(state.kept) + '\n';
    if (!state.waiting.isEmpty())
        text += "waiting " + heldText(state.waiting) + '\n';
    for (const AwaitingAnswer &page : state.awaiting) {
        text += "await " + QByteArray::number(page.pageId) + ' ' + QByteArray::number(page.orderId) + ' '
            + page.code.toLatin1() + ' ' + textField(page.number) + ' ' + timeField(page.orderedAt) + ' ' + timeField(page.sentAt) + ' '
            + QByteArray::number(page.repeatsMade) + ' ' + (page.escalated ? "1" : "0") + ' ' + textField(page.text)
            + '\n';
    }
    // One line a day: "codes 2027-01-04 4821 90312".
    for (qsizetype i = 0; i < state.usedCodes.size();) {
        const QDate day = state.usedCodes.at(i).day;
        text += "codes " + day.toString(Qt::ISODate).toLatin1();
        for (; i < state.usedCodes.size() && state.usedCodes.at(i).day == day; ++i)
            text += ' ' + state.usedCodes.at(i).code.toLatin1();
        text += '\n';
    }
    if (state.damaged)
        text += "damaged 1\n";
    return text;
}

DeliveryState DeliveryStateFile::fromText(const QByteArray &text, QString *problem)
{
    DeliveryState state;
    QStringList problems;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        const QByteArray &key = fields.first();
        const QByteArray value = fields.value(1);
        bool ok = fields.size() == 2;
        if (key == "next-id") {
            ok = ok && readNumber(value, &state.nextId);
        } else if (key == "last-code") {
            // Files from before codes were drawn at random name the last one
            // given; their pages' codes are in their "await" lines.
            qint64 code = 0;
            ok = ok && readNumber(value, &code) && code < 1000;
        } else if (key == "codes") {
            ok = readUsedCodes(fields, &state.usedCodes);
        } else if (key == "failures") {
            ok = ok && readNumber(value, &state.failures);
        } else if (key == "dead-line-escalated" || key == "damaged") {
            (key == "damaged" ? state.damaged : state.deadLineEscalated) = value == "1";
        } else if (key == "window-ends") {
            ok = ok && readTimeField(value, &state.windowEnds);
        } else if (key == "hour") {
            QDateTime at;
            ok = ok && readTimeField(value, &at) && at.isValid();
            if (ok)
                state.lastHour.append(at);
        } else if (key == "kept" || key == "waiting") {
            HeldMail held;
            ok = readHeld(fields, &held);
            if (ok)
                (key == "kept" ? state.kept : state.waiting) = held;
        } else if (key == "await") {
            AwaitingAnswer page;
            ok = readAwaiting(fields, &page);
            if (ok)
                state.awaiting.append(page);
        } else {
            ok = false;
        }
        if (!ok)
            problems.append(QStringLiteral("line %1 cannot be read").arg(i + 1));
    }
    // The policy never keeps more; beyond them the file is not its own. The
    // newest stay, as the policy keeps them.
    if (state.awaiting.size() > kMostAwaitingAnswers) {
        problems.append(QStringLiteral("%1 pages await an answer, more than the %2 kept")
                            .arg(state.awaiting.size())
                            .arg(kMostAwaitingAnswers));
        state.awaiting.remove(0, state.awaiting.size() - kMostAwaitingAnswers);
    }
    if (!problems.isEmpty())
        state.damaged = true;
    if (problem)
        *problem = problems.join(QLatin1String(", "));
    return state;
}

DeliveryState DeliveryStateFile::read() const
{
    const SmallFileRead read = readSmallFile(m_path, kMaxFileBytes);
    if (!read.exists)
        return {};
    QString problem = read.problem;
    DeliveryState state;
    if (problem.isEmpty()) {
        state = fromText(read.bytes, &problem);
        if (problem.isEmpty())
            return state;
    }
    state.damaged = true;
    qCWarning(lcDeliveryState).noquote()
        << QStringLiteral("\"%1\" could not be read whole (%2); what it tells of is kept, and a page asks the user "
                          "to look in the mailbox")
               .arg(m_path, problem);
    return state;
}

QString DeliveryStateFile::write(const DeliveryState &state) const
{
    if (state.isEmpty()) {
        if (QFile::exists(m_path) && !QFile::remove(m_path)) {
            const QString error = QStringLiteral("\"%1\" could not be removed").arg(m_path);
            qCWarning(lcDeliveryState).noquote() << "The delivery state is empty, but" << error;
            return error;
        }
        return {};
    }
    const QString error = writeOwnerOnlyFileMakingFolder(m_path, toText(state));
    if (!error.isEmpty())
        qCWarning(lcDeliveryState).noquote() << "The delivery state could not be written down:" << error;
    return error;
}
