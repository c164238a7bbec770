// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Single-channel register read, its counter loop, the reading decoder and the ten-channel read.

#include "kit/formcontext.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <optional>

class QLineEdit;

namespace acquisition {

class AcquisitionPanel : public QObject {
    Q_OBJECT
public:
    AcquisitionPanel(const kit::FormContext &ctx, QObject *parent = nullptr);

    // Click on comDoOnce: one read with the five boxes of Frame10.
    void readOnce();
    // Builds, shows and sends the register read and waits 200 ms for its reply.
    void ReadModule(quint8 D1, quint8 d2, quint8 d3, quint8 d4, quint8 d5);
    // The reading decoder: state text of inx, and up to MaxLength values into group Sno.
    void DoData(const QByteArray &inx, quint8 Channelid, quint8 Sno, quint8 MaxLength);

    // cmdOneM, cmdStopOnce and the tick of Timer2.
    void startCounterLoop();
    void stopCounterLoop();
    void counterTick();

    // cmdOnceDo1 (and the tick of Timer7): channels 1 to 10, one after the other.
    void readTenChannels();
    // CmdReadDataCircle and cmdStopCircle.
    void startTenChannelLoop();
    void stopTenChannelLoop();

private:
    struct Request {
        quint8 station = 0;
        quint8 function = 0;
        quint8 start = 0;
        quint8 count = 0;
    };
    // Click: refused before anything changes. Running: a loop tick or a read under way, which
    // stops the loops when it meets bad text.
    enum class Trigger { Click, Running };

    bool onReadReply(const QByteArray &reply);
    void onDoubtful(const rtu::ExchangeRecord &record);
    void restoreShown();
    void showState(const QByteArray &reply);
    void tenChannelTick();
    bool runTenChannels(Trigger trigger);
    static QString channelLabel();
    static QString countLabel();
    std::optional<Request> requestFromBoxes(Trigger trigger);
    std::optional<quint8> byteBox(const QString &name, const QString &label, Trigger trigger);
    std::optional<int> periodBox(int index);
    void refuse(const QString &text, Trigger trigger);
    void clearTexts();
    QLineEdit *box(const QString &name) const;
    rtu::FormTimer *timer(const QString &name) const;

    kit::FormContext ctx_;
    // The stored request of the one-read click, reused by the counter loop.
    quint8 ReadStation = 0;
    quint8 ReadFunction = 0;
    quint8 ReadStart = 0;
    quint8 ReadCount = 0;
    // Raised when a ten-channel read gives up on operator text: every read it interrupted
    // ends as well instead of asking again.
    int abandoned_ = 0;
    // What a single read's reply replaced in its group, so that the boxes can be given back,
    // red, should the reply turn doubtful.
    struct Shown {
        quint64 exchange = 0;
        quint8 group = 0;
        QStringList texts;
    } shown_;
};

} // namespace acquisition
