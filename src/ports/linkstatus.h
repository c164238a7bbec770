// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The status bar staMain: which device the port opens, whether it is open, its line settings,
// the state of the link after the last exchange on the road with the time of the last good
// reply, and the last unplug or reconnection. It only shows; nothing here touches the port.

#include "mscomm/linkwatcher.h"
#include "modbus/traffic.h"

#include <QDateTime>
#include <QObject>
#include <functional>

class QLabel;
class QWidget;

namespace rtu { class SerialComm; }

namespace app {

class LinkStatus : public QObject {
    Q_OBJECT
public:
    LinkStatus(QWidget *form, rtu::SerialComm &port, QObject *parent = nullptr);

    // "COMn → device", open or closed, and the line settings, read again from the port.
    void refresh();
    // An exchange closed on the road; stats are the road's counts after it.
    void showExchange(const rtu::ExchangeRecord &record, const rtu::TrafficStats &stats);
    // The last exchange's reply turned doubtful: it was no good reply after all.
    void showDoubtful(const rtu::ExchangeRecord &record);
    // A wait for a quiet line gave up.
    void showLineNeverQuiet();
    void showLinkEvent(const rtu::LinkEvent &event);

    // The clock of the times shown; tests set their own.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

private:
    QLabel *label(const char *name) const;
    static QString verdictText(const rtu::ExchangeRecord &record);
    void noteForeign(const QByteArray &bytes);
    static QString foreignText(const QList<int> &foreign, quint8 unit);
    QString timeText() const;

    void showLinkText(const QString &text);

    QWidget *form_;
    rtu::SerialComm &port_;
    QDateTime lastGood_;
    QDateTime lastGoodBefore_; // before the last exchange, should it turn doubtful
    bool neverQuiet_ = false;  // since a wait for a quiet line gave up, until a good reply
    bool lost_ = false; // the adapter went away and is not back
    // The unit ids of the Modbus TCP replies that answered no open request since the last
    // exchange closed (-1: not protocol 0).
    QList<int> foreign_;
};

} // namespace app
