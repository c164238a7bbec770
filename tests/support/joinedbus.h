// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One RS-485 line with several simulators on it: the code under test opens device(), and every
// request it sends reaches every module joined to the line, as on a real bus, where each one
// answers only its own address; every reply comes back on the line. So modules of different
// faults (each qt6400-sim's faults apply to its whole bus) share one line. Requests are the
// service's eight-byte register reads.

#include "ptypair.h"

#include <QHash>
#include <QList>
#include <QObject>

class QSocketNotifier;

namespace testsupport {

class JoinedBus : public QObject {
public:
    JoinedBus();
    ~JoinedBus() override;

    QString device() const { return line_.slavePath(); }
    // A simulator's device on the line (raw, at baud). readdress: a module that takes the
    // requests for one address as if they were for another (a transceiver that mishears it),
    // so its replies come from an address the request did not name.
    bool join(const QString &device, const QHash<int, int> &readdress = {}, int baud = 19200);
    // A module of the test's at address that answers every request with these bytes.
    void answerWith(int address, const QByteArray &bytes) { played_.insert(address, bytes); }
    // Requests for address that came on the line.
    int asked(int address) const { return asked_.value(address); }

private:
    struct Drop {
        int fd = -1;
        QSocketNotifier *notifier = nullptr;
        QHash<int, int> readdress;
    };
    void takeRequests();
    void takeReply(int fd);
    void forward(const QByteArray &request);

    PtyPair line_;
    QSocketNotifier *lineNotifier_ = nullptr;
    QList<Drop> drops_;
    QHash<int, QByteArray> played_;
    QHash<int, int> asked_;
    QByteArray in_;
};

} // namespace testsupport
