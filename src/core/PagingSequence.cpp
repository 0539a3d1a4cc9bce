#include "PagingSequence.h"

QString pagingSequenceProblem(const QString &sequence)
{
    for (qsizetype i = 0; i < sequence.size(); ++i) {
        const QChar c = sequence.at(i);
        if (c.unicode() >= 0x20 && c.unicode() <= 0x7e)
            continue;
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return QStringLiteral("The paging sequence holds a line break, which would send the modem "
                                  "commands of its own.");

        char32_t code = c.unicode();
        qsizetype length = 1;
        if (c.isHighSurrogate() && i + 1 < sequence.size() && sequence.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, sequence.at(i + 1));
            length = 2;
        }
        const QString number = QStringLiteral("U+%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
        // A character that cannot be seen is named by its number alone.
        if (!QChar::isPrint(code) || QChar::isSpace(code))
            return QStringLiteral("The paging sequence holds the invisible character %1, which a modem "
                                  "cannot take.")
                .arg(number);
        return QStringLiteral("The paging sequence holds \"%1\" (%2), which a modem cannot take: use "
                              "unaccented letters, digits, spaces and plain signs such as , * # only.")
            .arg(sequence.mid(i, length), number);
    }
    return QString();
}
