// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange/quietline.h"

namespace rtu {

void QuietLine::hold(qint64 fromUs, qint64 holdUs, qint64 silenceUs)
{
    fromUs_ = fromUs;
    holdUs_ = qMax<qint64>(0, holdUs);
    silenceUs_ = qMax<qint64>(0, silenceUs);
}

qint64 QuietLine::dueUs() const
{
    return qMax(fromUs_ + holdUs_, lastByteUs_ + silenceUs_);
}

} // namespace rtu
