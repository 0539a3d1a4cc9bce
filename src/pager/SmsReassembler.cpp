// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Quen Korvelle developers

#include "SmsReassembler.h"

#include "SafeFile.h"
#include "SettingsStore.h"

#include <QFile>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcReplyParts, "korvelle.pager.parts", QtInfoMsg)

namespace {

const QByteArray kHeading = "# Quen Korvelle: parts of received texts, waiting for the rest of their message.\n";
// A part's text is at most 255 characters (its length is one byte), nine
// bytes each encoded; with its other fields a line stays below this.
constexpr qint64 kMostLineBytes = 4096;
constexpr int kMostTotal = 255;

bool readNumber(const QByteArray &text, int least, int most, int *number)
{
    bool ok = false;
    *number = text.toInt(&ok);
    return ok && *number >= least && *number <= most;
}

} // namespace

SmsReassembler::SmsReassembler(SmsReassemblyLimits limits, QString path)
    : m_limits(limits), m_path(std::move(path))
{
    load();
}

QString SmsReassembler::defaultPath()
{
    return SettingsStore::folderPath() + QLatin1String("/Reply Parts");
}

DroppedSms SmsReassembler::droppedOf(const Pending &pending) const
{
    QString text;
    for (qsizetype i = 0; i < pending.parts.size(); ++i)
        text += pending.held.at(i) ? pending.parts.at(i).text : QStringLiteral("\u2026");
    return {pending.from, pending.reference, int(std::count(pending.held.cbegin(), pending.held.cend(), true)),
            pending.total, pending.fromName, text};
}

qsizetype SmsReassembler::indexOf(const SmsDeliver &part) const
{
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        const Pending &pending = m_pending.at(i);
        if (pending.from == part.from && pending.fromName == part.alphanumericSender
            && pending.reference == part.reference && pending.total == part.total)
            return i;
    }
    return -1;
}

bool SmsReassembler::hold(const SmsDeliver &part, const QDateTime &firstSeen)
{
    qsizetype at = indexOf(part);
    if (at < 0) {
        Pending pending{part.from, part.alphanumericSender, part.reference, part.total, firstSeen, {}, {}};
        pending.parts.resize(part.total);
        pending.held.fill(false, part.total);
        m_pending.append(pending);
        at = m_pending.size() - 1;
    }
    Pending &group = m_pending[at];
    const int index = part.part - 1;
    if (group.held.at(index))
        return false;
    group.parts[index] = part;
    group.held[index] = true;
    m_changed = true;
    return true;
}

QList<DroppedSms> SmsReassembler::keepWithinLimits()
{
    QList<DroppedSms> dropped;
    const auto partsHeld = [this] {
        qsizetype held = 0;
        for (const Pending &pending : std::as_const(m_pending))
            held += std::count(pending.held.cbegin(), pending.held.cend(), true);
        return held;
    };
    while (!m_pending.isEmpty()
           && (m_pending.size() > std::max(m_limits.mostPending, 1) || partsHeld() > std::max(m_limits.mostParts, 1))) {
        dropped.append(droppedOf(m_pending.constFirst()));
        m_pending.removeFirst();
        m_changed = true;
    }
    return dropped;
}

SmsReassembly SmsReassembler::take(const SmsDeliver &message, const QDateTime &now)
{
    SmsReassembly result;
    if (!message.isText())
        return result;
    if (!message.isPart() || message.total == 1) {
        result.joined.append({message.from, message.text, message.time, 1, message.alphanumericSender});
        return result;
    }
    if (!hold(message, now))
        return result;

    const qsizetype at = indexOf(message);
    const Pending &group = m_pending.at(at);
    if (!std::all_of(group.held.cbegin(), group.held.cend(), [](bool held) { return held; })) {
        result.dropped = keepWithinLimits();
        return result;
    }
    JoinedSms joined{group.from, {}, group.parts.constFirst().time, group.total, group.fromName};
    for (const SmsDeliver &part : std::as_const(group.parts))
        joined.text += part.text;
    m_pending.removeAt(at);
    result.joined.append(joined);
    return result;
}

QList<DroppedSms> SmsReassembler::expire(const QDateTime &now)
{
    QList<DroppedSms> dropped;
    const qint64 waitMs = m_limits.wait.count();
    m_pending.removeIf([&](const Pending &pending) {
        if (pending.firstSeen.msecsTo(now) < waitMs)
            return false;
        dropped.append(droppedOf(pending));
        return true;
    });
    m_changed = m_changed || !dropped.isEmpty();
    return dropped;
}

QByteArray SmsReassembler::toText() const
{
    QByteArray text = kHeading;
    for (const Pending &pending : m_pending) {
        for (qsizetype i = 0; i < pending.parts.size(); ++i) {
            if (!pending.held.at(i))
                continue;
            const SmsDeliver &part = pending.parts.at(i);
            text += "part " + timeField(pending.firstSeen) + ' ' + textField(pending.from) + ' '
                + (part.alphanumericSender ? "1" : "0") + ' ' + QByteArray::number(pending.reference) + ' '
                + QByteArray::number(pending.total) + ' ' + QByteArray::number(part.part) + ' '
                + timeField(part.time) + ' ' + textField(part.text) + '\n';
        }
    }
    return text;
}

QString SmsReassembler::save()
{
    if (m_path.isEmpty() || !m_changed)
        return {};
    QString error;
    if (m_pending.isEmpty()) {
        if (QFile::exists(m_path) && !QFile::remove(m_path))
            error = QStringLiteral("\"%1\" could not be removed").arg(m_path);
    } else {
        error = writeOwnerOnlyFileMakingFolder(m_path, toText());
    }
    if (!error.isEmpty()) {
        // They are still held here; a restart would lose them.
        qCWarning(lcReplyParts).noquote() << "The parts of texts waiting for the rest could not be written down:"
                                          << error;
        return error;
    }
    m_changed = false;
    return {};
}

void SmsReassembler::load()
{
    if (m_path.isEmpty())
        return;
    const qint64 mostBytes = kHeading.size() + qint64(std::max(m_limits.mostParts, 1)) * kMostLineBytes;
    const SmallFileRead read = readSmallFile(m_path, mostBytes);
    if (!read.exists)
        return;
    QStringList problems;
    if (!read.problem.isEmpty())
        problems.append(read.problem);
    const QList<QByteArray> lines = read.bytes.split('\n');
    for (qsizetype i = 0; i < lines.size() && read.problem.isEmpty(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        SmsDeliver part;
        part.kind = SmsDeliver::Kind::Text;
        QDateTime firstSeen;
        bool ok = fields.size() == 9 && fields.at(0) == "part" && readTimeField(fields.at(1), &firstSeen)
            && firstSeen.isValid() && (fields.at(3) == "0" || fields.at(3) == "1")
            && readNumber(fields.at(4), 0, 0xffff, &part.reference)
            && readNumber(fields.at(5), 2, kMostTotal, &part.total)
            && readNumber(fields.at(6), 1, part.total, &part.part) && readTimeField(fields.at(7), &part.time);
        if (ok) {
            part.from = textOfField(fields.at(2));
            part.alphanumericSender = fields.at(3) == "1";
            part.text = textOfField(fields.at(8));
            hold(part, firstSeen);
        } else {
            problems.append(QStringLiteral("line %1 cannot be read").arg(i + 1));
        }
    }
    const qsizetype before = m_pending.size();
    keepWithinLimits();
    if (m_pending.size() < before)
        problems.append(QStringLiteral("more is held than is kept, %1 messages given up").arg(before - m_pending.size()));
    // What could not be read goes at the next save.
    m_changed = !problems.isEmpty();
    if (!problems.isEmpty())
        qCWarning(lcReplyParts).noquote()
            << QStringLiteral("\"%1\" could not be read whole (%2); the parts that could be read wait for the rest")
                   .arg(m_path, problems.join(QLatin1String(", ")));
}
