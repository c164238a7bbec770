// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The manual read-in of one position's serial number into txtSn (cmdAutoInput), and the search
// for the sensors on a channel (cmdAutoSearch).

#include "kit/formcontext.h"

#include <QObject>

namespace serials {

class SerialReadIn : public QObject {
    Q_OBJECT
public:
    explicit SerialReadIn(const kit::FormContext &ctx, QObject *parent = nullptr);

private:
    void readInClicked();
    void searchClicked();
    bool onReadInReply(const QByteArray &reply);

    // Whether the read-in frame's channel box, fraction dropped, is not 0.
    bool channelBoxSet() const;
    // The read-in's and the search's first steps: state box emptied, group 1 red, kind set,
    // CommandText emptied; then false, after the message, when the channel box is not set.
    bool beginReadInOrSearch(qint16 kind, bool channelSet);

    kit::FormContext ctx_;
};

} // namespace serials
