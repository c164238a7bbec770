// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows of the traffic monitor: one for every request written and one for every exchange
// that closes, with bytes that came while no exchange was open, and the port going away and
// coming back, in rows of their own. Events
// are only queued when they happen; they become rows in batches, at most FlushesPerSecond
// times a second, so a fast line cannot make the view redraw faster than that.

#include "mscomm/linkwatcher.h"
#include "modbus/traffic.h"

#include <QAbstractTableModel>
#include <QTimer>
#include <array>
#include <deque>
#include <vector>

namespace app {

class TrafficModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Interval, Direction, Port, Meaning, Length, Data, Verdict, ColumnCount };
    static constexpr int MaxRows = 10000;
    static constexpr int FlushesPerSecond = 20;

    explicit TrafficModel(QObject *parent = nullptr);

    // The road's three signals.
    void addSent(const rtu::TrafficChunk &chunk);
    void addReceived(const rtu::TrafficChunk &chunk);
    void addClosed(const rtu::ExchangeRecord &record);
    // The link watcher's signal.
    void addLinkEvent(const rtu::LinkEvent &event);

    // Turns what is queued into rows at once; the batch timer calls it.
    void flush();
    bool hasQueued() const { return !queued_.empty(); }

    // A pause drops the rows that come while it lasts and counts them.
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    qint64 skipped() const { return skipped_; }

    void setErrorsOnly(bool errorsOnly);
    bool errorsOnly() const { return errorsOnly_; }

    // Every row, the queue and the count of skipped rows go.
    void clear();

    // All rows held, shown or not.
    int heldRows() const { return int(rows_.size()); }
    // A shown row or the header as the columns' texts separated by tabs.
    QString rowText(int row) const;
    QString headerText() const;
    // The row's verdict is other than "正确".
    bool marked(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // After a batch: rows may have come, and the counts behind the statistics have moved.
    void updated();

private:
    struct Event {
        enum class Type { Sent, Stray, Closed, Link } type = Type::Sent;
        rtu::TrafficChunk chunk;
        rtu::ExchangeRecord record;
        rtu::LinkEvent link;
    };
    struct Row {
        qint64 seq = 0;
        std::array<QString, ColumnCount> texts;
        bool marked = false;
    };

    void queue(Event event);
    Row makeRow(const Event &event);
    QString timeText(qint64 us) const;
    QString intervalText(qint64 fromUs, qint64 toUs) const;
    void append(std::vector<Row> rows);
    void dropOldest(std::size_t count);
    const Row &shownRow(int row) const;

    std::vector<Event> queued_;
    std::deque<Row> rows_;
    std::deque<qint64> shown_; // seqs of the marked rows, for errors only
    qint64 nextSeq_ = 0;
    qint64 lastRowUs_ = -1;
    qint64 wallOriginUs_ = 0; // wall-clock microseconds at monotonic 0
    qint64 skipped_ = 0;
    bool paused_ = false;
    bool errorsOnly_ = false;
    QTimer batch_;
};

} // namespace app
