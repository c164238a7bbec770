// SPDX-License-Identifier: GPL-3.0-or-later
#include "numbers/numbertext.h"

#include <QSet>
#include <limits>
#include <QStringList>

namespace rtu {

std::optional<qint16> shortNumber(const QByteArray &field)
{
    const QByteArray text = field.trimmed();
    // Eight characters at most keep the value well inside long, so toLong needs no overflow check;
    // "000000012" is refused for its length alone.
    if (text.isEmpty() || text.size() > 8)
        return std::nullopt;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A sign counts only with something after it, so a lone "-" fails the digit test.
        const bool sign = i == 0 && (c == '+' || c == '-') && text.size() > 1;
        if (!sign && (c < '0' || c > '9'))
            return std::nullopt;
    }
    const long value = text.toLong();
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return qint16(value);
}


std::optional<int> wholeNumber(const QString &text, int lo, int hi)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    for (const QChar c : trimmed) {
        // isDigit also accepts digits of other scripts; the limit of 127 leaves only ASCII.
        if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
    }
    bool ok = false;
    // Length is not limited here, so ok catches values too large for 64 bits.
    const qlonglong value = trimmed.toLongLong(&ok);
    if (!ok || value < lo || value > hi)
        return std::nullopt;
    return int(value);
}

std::optional<QList<int>> numberList(const QString &text, int lo, int hi)
{
    QList<int> numbers;
    QSet<int> seen;
    for (const QString &part : text.split(QLatin1Char(','))) {
        // A dash only separates: "-5" splits into an empty start and "5" and is refused, as is an
        // empty part between commas.
        const QStringList ends = part.split(QLatin1Char('-'));
        if (ends.size() > 2)
            return std::nullopt;
        const auto first = wholeNumber(ends.first(), lo, hi);
        const auto last = ends.size() == 2 ? wholeNumber(ends.last(), lo, hi) : first;
        if (!first || !last || *last < *first)
            return std::nullopt;
        for (int n = *first; n <= *last; ++n) {
            // Overlaps keep their first position: "5,1-3,2" gives 5, 1, 2, 3.
            if (!seen.contains(n)) {
                seen.insert(n);
                numbers.append(n);
            }
        }
    }
    return numbers;
}

} // namespace rtu
