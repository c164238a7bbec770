// SPDX-License-Identifier: GPL-3.0-or-later
#include "exchange/quietline.h"

namespace rtu {

void QuietLine::hold(qint64 fromUs, qint64 holdUs, qint64 silenceUs)
{
    fromUs_ = fromUs;
    holdUs_ = qMax<qint64>(0, holdUs);
    silenceUs_ = qMax<qint64>(0, silenceUs);
}

qint64 QuietLine::silenceUs() const
{
    // Only a stray since the hold began counts: the one before the request the hold is for
    // has been waited out already.
    if (bursty_ && lastStrayUs_ >= fromUs_)
        return qMax(silenceUs_, BurstySilenceUs);
    return silenceUs_;
}

qint64 QuietLine::dueUs() const
{
    return qMax(fromUs_ + holdUs_, lastByteUs_ + silenceUs());
}

} // namespace rtu
