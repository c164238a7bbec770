// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor/trafficmodel.h"

#include "monitor/framemeaning.h"
#include "modbus/framecodec.h"
#include "wire/netaddress.h"
#include "modbus/replycheck.h"

#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <algorithm>

namespace app {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(frmMonitor)
};

// The order must match the Column enum: headerData picks a name by its column number, and
// headerText writes them above rows stored in the same order.
std::array<QString, TrafficModel::ColumnCount> columnNames()
{
    return {Text::tr("时间"), Text::tr("间隔"), Text::tr("方向"), Text::tr("端口"),
            Text::tr("含义"), Text::tr("长度"), Text::tr("数据"), Text::tr("校验")};
}

QString portText(int port, const QString &device)
{
    // Port 3 on /dev/ttyUSB0 reads "COM3 /dev/ttyUSB0"; with no device it is just COM3.
    const QString name = QStringLiteral("COM%1").arg(port);
    if (device.isEmpty())
        return name;
    // A network link reads as the status bar shows it.
    return name + (rtu::isNetAddress(device) ? QStringLiteral(" → ") : QStringLiteral(" ")) + device;
}

QString chunkMeaning(const rtu::TrafficChunk &c, bool sent)
{
    const bool gateway = c.framing == rtu::Framing::Mbap;
    // What a gateway hands on is a reply laid out as an RTU frame (a late one); the rest of its
    // stray bytes are Modbus TCP replies to no open request.
    if (!sent)
        return c.foreignAdu ? strayGatewayMeaning() : strayMeaning(c);
    const QString meaning = requestMeaning(c.kind, c.bytes);
    return gateway ? meaning + gatewayNote(c.bytes) : meaning;
}

QString hexText(const QByteArray &bytes)
{
    return rtu::commandText(bytes).trimmed();
}

// A text can hold no tab or line end of its own in a tab-separated line.
QString field(const QString &text)
{
    QString clean = text;
    for (QChar &c : clean) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return clean;
}

QString joined(const std::array<QString, TrafficModel::ColumnCount> &texts)
{
    QStringList fields;
    for (const QString &text : texts)
        fields << field(text);
    return fields.join(QLatin1Char('\t'));
}

} // namespace

TrafficModel::TrafficModel(QObject *parent) : QAbstractTableModel(parent)
{
    // The wall clock's value at monotonic zero, taken once. With the wall clock at 1000 s and the
    // monotonic clock at 400 s it is 600 s, so an event at 401 s is shown as 1001 s. A later
    // change of the system clock does not disturb the order of the times shown.
    wallOriginUs_ = QDateTime::currentMSecsSinceEpoch() * 1000 - rtu::monotonicMicros();
    // The first event queued starts the timer and later ones join its batch, so the view changes
    // at most FlushesPerSecond times a second however dense the traffic.
    batch_.setSingleShot(true);
    batch_.setInterval(1000 / FlushesPerSecond);
    connect(&batch_, &QTimer::timeout, this, &TrafficModel::flush);
}

void TrafficModel::addSent(const rtu::TrafficChunk &chunk)
{
    queue({Event::Type::Sent, chunk, {}, {}});
}

void TrafficModel::addReceived(const rtu::TrafficChunk &chunk)
{
    // Bytes of an open exchange come again, all together, in its closing record.
    if (chunk.exchange == 0)
        queue({Event::Type::Stray, chunk, {}, {}});
}

void TrafficModel::addClosed(const rtu::ExchangeRecord &record)
{
    queue({Event::Type::Closed, {}, record, {}});
}

void TrafficModel::addLinkEvent(const rtu::LinkEvent &event)
{
    Event e;
    e.type = Event::Type::Link;
    e.link = event;
    queue(std::move(e));
}

void TrafficModel::queue(Event event)
{
    // Called inside the road's own handling of the line: only the cheapest work happens here.
    if (paused_)
        ++skipped_;
    else
        queued_.push_back(std::move(event));
    // Started even when paused: flush then has no rows to add, but its updated signal brings the
    // new skipped count to the statistics line.
    if (!batch_.isActive())
        batch_.start();
}

void TrafficModel::flush()
{
    batch_.stop();
    std::vector<Row> rows;
    rows.reserve(queued_.size());
    for (const Event &event : queued_)
        rows.push_back(makeRow(event));
    queued_.clear();
    append(std::move(rows));
    emit updated();
}

TrafficModel::Row TrafficModel::makeRow(const Event &event)
{
    Row row;
    // Numbers rise by one per row in the order the rows are stored. shownRow and dropOldest turn
    // them into positions, so a row that took a number without being appended would break both.
    row.seq = nextSeq_++;
    auto &t = row.texts;
    qint64 atUs = 0;
    if (event.type == Event::Type::Closed) {
        const rtu::ExchangeRecord &r = event.record;
        // A negative lastByteUs means there is no last byte to date the row by; the closing time
        // is used instead.
        atUs = r.lastByteUs >= 0 ? r.lastByteUs : r.closedUs;
        // A reply's interval is its round trip: from its request's last byte on the line.
        t[Interval] = intervalText(r.writtenUs, atUs);
        t[Direction] = Text::tr("接收");
        t[Port] = portText(r.port, r.device);
        t[Meaning] = replyMeaning(r);
        t[Length] = QString::number(r.reply.size());
        t[Data] = hexText(r.reply);
        t[Verdict] = verdictText(r);
        // Marked rows are drawn in red and are the ones the errors-only filter keeps.
        row.marked = r.verdict != rtu::ReplyVerdict::Good;
    } else if (event.type == Event::Type::Link) {
        const rtu::LinkEvent &e = event.link;
        atUs = e.timeUs;
        t[Interval] = intervalText(lastRowUs_, atUs);
        t[Direction] = Text::tr("事件");
        t[Port] = portText(e.port, e.device);
        t[Meaning] = e.detail.isEmpty() ? e.text : Text::tr("%1：%2").arg(e.text, e.detail);
        // Only the loss of a link counts as an error; its other events are shown unmarked.
        row.marked = e.kind == rtu::LinkEvent::Kind::Lost;
    } else {
        const rtu::TrafficChunk &c = event.chunk;
        const bool sent = event.type == Event::Type::Sent;
        atUs = c.timeUs;
        t[Interval] = intervalText(lastRowUs_, atUs);
        t[Direction] = sent ? Text::tr("发送") : Text::tr("接收");
        t[Port] = portText(c.port, c.device);
        t[Meaning] = chunkMeaning(c, sent);
        t[Length] = QString::number(c.bytes.size());
        t[Data] = hexText(c.bytes);
        t[Verdict] = sent ? requestVerdictText(c.bytes) : strayVerdictText(c);
        // Bytes received outside an exchange are marked in every case, a sent frame only when
        // requestCrcChecks rejects it.
        row.marked = !sent || !requestCrcChecks(c.bytes);
    }
    t[Time] = timeText(atUs);
    // The next sent, stray or link row measures its interval from here. After a reply that is
    // normally the reply's last byte, so the gap before the next request shows the idle line.
    lastRowUs_ = atUs;
    return row;
}

QString TrafficModel::timeText(qint64 us) const
{
    return QDateTime::fromMSecsSinceEpoch((wallOriginUs_ + us) / 1000).toString(QStringLiteral("hh:mm:ss.zzz"));
}

QString TrafficModel::intervalText(qint64 fromUs, qint64 toUs) const
{
    // A negative start means there is nothing to measure from, as for the first row after clear;
    // the cell stays blank. Otherwise 2000000 to 2015300 gives 15.3 ms.
    if (fromUs < 0)
        return {};
    return QString::number(double(toUs - fromUs) / 1000.0, 'f', 1);
}

void TrafficModel::append(std::vector<Row> rows)
{
    // A batch larger than the whole store keeps only its newest rows; the step below then drops
    // every older one.
    if (rows.size() > std::size_t(MaxRows))
        rows.erase(rows.begin(), rows.end() - MaxRows);
    // Room is made before the insert is announced, so the two changes reach the view one after the
    // other. If MaxRows were 100, with 95 held and 20 new, room would be 5 and the 15 oldest would
    // go.
    const std::size_t room = MaxRows - rows_.size();
    if (rows.size() > room)
        dropOldest(rows.size() - room);
    // The view must hear the number of visible rows before they are added. Under the filter only
    // marked rows count, and with none of them no insert is announced, since an empty range is not
    // a valid one.
    int newShown = int(rows.size());
    if (errorsOnly_)
        newShown = int(std::count_if(rows.begin(), rows.end(), [](const Row &r) { return r.marked; }));
    if (newShown > 0)
        beginInsertRows({}, rowCount(), rowCount() + newShown - 1);
    // shown_ is kept up to date with the filter off as well, so switching it on needs no search
    // through the rows.
    for (Row &row : rows) {
        if (row.marked)
            shown_.push_back(row.seq);
        rows_.push_back(std::move(row));
    }
    if (newShown > 0)
        endInsertRows();
}

void TrafficModel::dropOldest(std::size_t count)
{
    count = std::min(count, rows_.size());
    if (count == 0)
        return;
    // With numbers 40, 41, 42 to drop, firstKept is 43. If 41 and 45 are marked, gone becomes 1:
    // the view loses one row under the filter and three without it.
    const qint64 firstKept = rows_[count - 1].seq + 1;
    int gone = 0;
    while (gone < int(shown_.size()) && shown_[gone] < firstKept)
        ++gone;
    const int goneShown = errorsOnly_ ? gone : int(count);
    if (goneShown > 0)
        beginRemoveRows({}, 0, goneShown - 1);
    rows_.erase(rows_.begin(), rows_.begin() + qsizetype(count));
    shown_.erase(shown_.begin(), shown_.begin() + gone);
    if (goneShown > 0)
        endRemoveRows();
}

// Skipped events add up over several pauses; only clear sets the count back to 0.
void TrafficModel::setPaused(bool paused)
{
    if (paused == paused_)
        return;
    // What came before the pause is still shown.
    if (paused)
        flush();
    paused_ = paused;
    emit updated();
}

void TrafficModel::setErrorsOnly(bool errorsOnly)
{
    if (errorsOnly == errorsOnly_)
        return;
    // The rows stay as they are; only the mapping in rowCount and shownRow changes, so the view
    // has to read everything anew.
    beginResetModel();
    errorsOnly_ = errorsOnly;
    endResetModel();
}

void TrafficModel::clear()
{
    beginResetModel();
    queued_.clear();
    rows_.clear();
    shown_.clear();
    skipped_ = 0;
    // Leaves the next row's interval blank if it would count from the row before. nextSeq_ runs
    // on, since positions are reckoned from the first row held, not from zero.
    lastRowUs_ = -1;
    endResetModel();
    emit updated();
}

const TrafficModel::Row &TrafficModel::shownRow(int row) const
{
    if (!errorsOnly_)
        return rows_[std::size_t(row)];
    // Numbers in rows_ have no gaps, so the distance from the first one is the position: first
    // 500, wanted 507, index 7. The row must be below rowCount; data checks that beforehand, while
    // rowText and marked leave it to their callers.
    return rows_[std::size_t(shown_[std::size_t(row)] - rows_.front().seq)];
}

QString TrafficModel::rowText(int row) const
{
    return joined(shownRow(row).texts);
}

QString TrafficModel::headerText() const
{
    return joined(columnNames());
}

bool TrafficModel::marked(int row) const
{
    return shownRow(row).marked;
}

int TrafficModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return int(errorsOnly_ ? shown_.size() : rows_.size());
}

int TrafficModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TrafficModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    const Row &row = shownRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.texts[std::size_t(index.column())];
    case Qt::ToolTipRole:
        // The two long columns are cut at their width; the whole text is a hover away.
        if (index.column() == Meaning || index.column() == Data)
            return row.texts[std::size_t(index.column())];
        return {};
    case Qt::ForegroundRole:
        // The delegate's initStyleOption takes this over as the text colour, so a marked row is
        // red until it is selected; then the highlighted text colour applies.
        return row.marked ? QVariant(QColor(255, 0, 0)) : QVariant();
    case Qt::TextAlignmentRole:
        if (index.column() == Interval || index.column() == Length)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return columnNames()[std::size_t(section)];
}

} // namespace app
