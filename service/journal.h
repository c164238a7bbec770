// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// persist_folder's files: every message queued for the broker, appended as it is queued (one
// write a message, so a kill loses none that was queued), and a small mark of how far the
// broker has taken them. After a restart, what lies past the mark is sent. The journal is
// cut into segments; a segment wholly behind the mark is removed. The mark is saved when its
// keeper says (once a second), so a restart may send again what the broker took in the last
// second: QoS 1 is at least once anyway.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <vector>

namespace service {

class Journal {
public:
    // A place in the journal: the segment's number in the high bits, the offset in the low.
    using Place = qint64;
    struct Entry {
        QByteArray topic;
        QByteArray payload;
        int qos = 0;
        bool retained = false;
        Place place = -1;
    };
    static constexpr qint64 SegmentBytes = 16 * 1024 * 1024;

    explicit Journal(QString folder);
    ~Journal();

    // Makes the folder and reads what the last run left past its mark.
    bool open(std::vector<Entry> *kept, QString *why);
    // Appends one message; false, with why, when it did not reach the file.
    bool append(Entry &entry, QString *why);
    // Everything before place has gone (or was dropped), saved as the mark; place -1:
    // everything appended.
    void settle(Place place);

private:
    QString segmentPath(qint64 number) const;
    QString markPath() const;
    Place readMark() const;
    bool readSegment(qint64 number, qint64 from, std::vector<Entry> *kept);
    bool openSegment(qint64 number, QString *why);
    void saveMark();
    void removeBefore(qint64 number);

    QString folder_;
    QFile segment_;
    qint64 number_ = 0;        // of the segment appended to
    Place mark_ = 0;
    Place savedMark_ = -1;
};

} // namespace service
