// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the parts of frmTrend share: their texts' translation context, a series key packed into
// the 32 bits an item's data holds, and the look of their notes.

#include "trend/trendstore.h"

#include <QCoreApplication>

class QLabel;

namespace app::trendparts {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(frmTrend)
};

inline quint32 pack(acquisition::SeriesKey k)
{
    return quint32(k.address) << 24 | quint32(k.channel) << 16 | k.sensor;
}

inline acquisition::SeriesKey unpack(quint32 v)
{
    return {quint8(v >> 24), quint8(v >> 16), quint16(v)};
}

// An absent sensor and a failed read show as neither number nor zero.
inline const QString &absentText()
{
    static const QString text = QStringLiteral("—");
    return text;
}

// A note in red under the tree, hidden until it has something to say.
QLabel *noteLabel(const char *name);

} // namespace app::trendparts
