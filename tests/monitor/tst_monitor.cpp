// SPDX-License-Identifier: GPL-3.0-or-later
// frmMonitor against qt6400-sim: opened from the tools menu, it shows every request and every
// closed exchange of the line with its verdict, the road's counts below; pause, clear, errors
// only, save, copy, following the newest row and keeping its place work on the real window.

#include "hostilefiles.h"
#include "windowfixture.h"

#include "monitor/monitorwindow.h"
#include "ports/portpanel.h"
#include "modbus/framecodec.h"
#include "mscomm/road.h"
#include "mscomm/waitms.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using app::MonitorWindow;
using app::TrafficModel;
using testsupport::WindowFixture;

namespace {

// Opens the monitor through the menu action, as an operator would, instead of constructing it. The
// first trigger creates the window and later ones show the same one again, so the pointer stays
// usable across a close and a reopening.
MonitorWindow *openMonitor(const WindowFixture &w)
{
    w.window->findChild<QAction *>(u"actMonitor"_s)->trigger();
    return w.window->monitor();
}

// Looks a child up by object name and type. A wrong name or type gives null, which the callers
// dereference without a check, so renaming a widget in the monitor crashes these tests instead of
// failing a comparison.
template <class T = QWidget> T *in(MonitorWindow *m, const QString &name)
{
    return m->findChild<T *>(name);
}

// The row is one the view shows, not one the model holds: under the errors-only filter row 0 is
// the first error, whatever number of good rows came before it.
QString cell(MonitorWindow *m, int row, int column)
{
    return m->model().data(m->model().index(row, column)).toString();
}

QString statsText(MonitorWindow *m)
{
    return in<QLabel>(m, u"lblMonitorStats"_s)->text();
}

// The count after a name in the statistics line, -1 when the name is missing.
int count(MonitorWindow *m, const QString &name)
{
    // The name must open the line or follow the two spaces that part the entries, so 应答 cannot
    // match the tail of 无应答. In "请求 2  应答 0  无应答 2" asking for 应答 gives 0 and asking for 无应答 gives
    // 2.
    const QRegularExpression re(u"(?:^|  )"_s + QRegularExpression::escape(name) + u" (\\d+)"_s);
    const auto match = re.match(statsText(m));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// One single-channel read of the window's boxes, its rows in the monitor.
void readOnce(const WindowFixture &w, MonitorWindow *m)
{
    // Taken before the click, so that the rows of this read are the difference. Held rows are
    // compared and not shown ones, because the errors-only filter may hide both new rows.
    const int rows = m->model().heldRows();
    w.button(u"comDoOnce"_s)->click();
    // A paused or hidden monitor takes no rows, so waiting would run into the timeout. In that
    // case the read may still be under way on return, and the caller has to wait on the counts
    // itself. A timeout here leaves this helper only; the calling test runs on to its next check.
    if (!m->model().paused() && m->isVisible())
        QTRY_COMPARE(m->model().heldRows(), rows + 2);
}

QByteArray fileOf(const WindowFixture &w, const QString &name)
{
    return w.dir.read(name);
}

// A request chunk made by hand for filling the model without a simulator exchange. The bytes are a
// Modbus frame for address 2, function 04, start 0x0401, quantity 2, with two CRC bytes at the
// end. Callers vary nothing but the time.
rtu::TrafficChunk request(qint64 us)
{
    rtu::TrafficChunk c;
    c.timeUs = us;
    c.port = 1;
    c.bytes = QByteArray::fromHex("0204040100022108");
    c.kind = rtu::RequestKind::RegisterRead;
    c.exchange = 1;
    return c;
}

} // namespace

// Qt Test runs the private slots in the order declared, and faults() once for each row of
// faults_data(). Every test builds its own WindowFixture, so no rows, counts or files pass from
// one to the next.
class TestMonitor : public QObject {
    Q_OBJECT
private slots:
    void opensFromTheToolsMenu();
    void tenChannelRead();
    void faults_data();
    void faults();
    void pauseSkipsRowsButCounts();
    void clearEmptiesRowsAndCounts();
    void errorsOnly();
    void save();
    void fifoForPlaceRefused();
    void saveStartsInTheLogFolderOfNow();
    void copySelectedRows();
    void followsTheNewestRow();
    void drawnAsAWholeRepaintDraws();
    void keepsItsPlace();
    void placeLargerThanTheScreen();
    void closedMonitorWatchesNothing();
    void portLostAndBack();
};

void TestMonitor::opensFromTheToolsMenu()
{
    WindowFixture w;
    QVERIFY(w.started);
    // The monitor does not exist until it is first asked for.
    QVERIFY(!w.window->monitor());
    auto *action = w.window->findChild<QAction *>(u"actMonitor"_s);
    QVERIFY(action);
    QCOMPARE(action->text(), u"通信监视(&M)"_s);
    QCOMPARE(action->shortcut(), QKeySequence(u"Ctrl+M"_s));
    auto *tools = w.window->findChild<QMenu *>(u"mnuTools"_s);
    QVERIFY(tools && tools->actions().contains(action));

    MonitorWindow *m = openMonitor(w);
    QVERIFY(m);
    QCOMPARE(m->objectName(), u"frmMonitor"_s);
    QCOMPARE(m->windowTitle(), u"通信监视"_s);
    QVERIFY(m->isVisible());
    QVERIFY(m->isWindow());
    QCOMPARE(m->windowModality(), Qt::NonModal);
    const QList<QPair<QString, QString>> buttons{{u"cmdMonitorPause"_s, u"暂停"_s},
                                                 {u"cmdMonitorClear"_s, u"清空"_s},
                                                 {u"cmdMonitorSave"_s, u"保存…"_s}};
    for (const auto &[name, text] : buttons)
        QCOMPARE(in<QPushButton>(m, name)->text(), text);
    QCOMPARE(in<QCheckBox>(m, u"chkMonitorErrorsOnly"_s)->text(), u"只显示错误"_s);
    QVERIFY(!in<QCheckBox>(m, u"chkMonitorErrorsOnly"_s)->isChecked());
    auto *table = in<QTableView>(m, u"lstTraffic"_s);
    QVERIFY(table);
    QCOMPARE(table->model(), &m->model());
    // With nothing exchanged yet there is no round-trip time to give, so a dash stands in place of
    // the three figures.
    QCOMPARE(statsText(m), u"请求 0  应答 0  无应答 0  不完整 0  CRC错误 0  异常 0  往返时间 -"_s);

    // Open already: the same window comes to the front.
    m->lower();
    action->trigger();
    QCOMPARE(w.window->monitor(), m);
    // A second window would be a second child of the main window, which comparing the returned
    // pointer alone would not reveal.
    QCOMPARE(w.window->findChildren<MonitorWindow *>().size(), 1);
    // The pointer is read again right after this, so closing must hide the window and not delete
    // it.
    m->close();
    QVERIFY(!m->isVisible());
    action->trigger();
    QVERIFY(m->isVisible());
}

void TestMonitor::tenChannelRead()
{
    WindowFixture w;
    MonitorWindow *m = openMonitor(w);
    w.button(u"cmdOnceDo1"_s)->click();
    // Ten channels, a request row and a reply row for each.
    QTRY_COMPARE(m->model().rowCount(), 20);
    for (int channel = 1; channel <= 10; ++channel) {
        // An exchange closes before the next request goes out, so the rows come in pairs: channel
        // 1 has rows 0 and 1, channel 10 has rows 18 and 19.
        const int row = 2 * (channel - 1);
        QCOMPARE(cell(m, row, TrafficModel::Direction), u"发送"_s);
        QCOMPARE(cell(m, row, TrafficModel::Meaning),
                 u"十通道读 地址 1 通道 %1 起始 1 数量 16"_s.arg(channel));
        QCOMPARE(cell(m, row, TrafficModel::Length), u"8"_s);
        QCOMPARE(cell(m, row + 1, TrafficModel::Direction), u"接收"_s);
        QVERIFY2(cell(m, row + 1, TrafficModel::Meaning)
                     .startsWith(u"十通道读应答 地址 1 通道 %1 数量 16: "_s.arg(channel)),
                 qPrintable(cell(m, row + 1, TrafficModel::Meaning)));
        // Address, function and byte count take 3 bytes, 16 registers take 32 and the CRC 2, which
        // makes 37. The request is 8 bytes whatever the quantity.
        QCOMPARE(cell(m, row + 1, TrafficModel::Length), u"37"_s);
        for (int r : {row, row + 1}) {
            QCOMPARE(cell(m, r, TrafficModel::Verdict), u"正确"_s);
            QVERIFY(!m->model().marked(r));
            QVERIFY(cell(m, r, TrafficModel::Port).startsWith(u"COM1 "_s));
        }
        // The times are compared as text, so this relies on the column's format sorting the way
        // time does.
        QVERIFY(cell(m, row, TrafficModel::Time) <= cell(m, row + 1, TrafficModel::Time));
    }
    // The last reply's bytes are those txtState shows.
    QCOMPARE(cell(m, 19, TrafficModel::Data), w.state().trimmed());
    // The statistics line is waited for, as it may be renewed later than the rows. Once the
    // requests have reached 10 the other counts are read without a wait.
    QTRY_COMPARE(count(m, u"请求"_s), 10);
    QCOMPARE(count(m, u"应答"_s), 10);
    QCOMPARE(count(m, u"无应答"_s), 0);
    QCOMPARE(count(m, u"CRC错误"_s), 0);
    QVERIFY(statsText(m).contains(QRegularExpression(
        u"往返时间 中位 \\d+\\.\\d ms  95% \\d+\\.\\d ms  最大 \\d+\\.\\d ms"_s)));
}

// The meaning column holds the start of the expected text, since register values may follow it.
// The counted column names the statistics entry that must reach 2 after two reads, and replies is
// what 应答 must show.
void TestMonitor::faults_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QString>("meaning");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("counted");
    QTest::addColumn<int>("replies");
    // A whole frame with a wrong CRC still counts as a reply, so 应答 and CRC错误 both reach 2.
    QTest::newRow("--bad-crc") << QStringList{u"--bad-crc"_s}
                               << u"读寄存器应答 地址 1 通道 4 数量 16: "_s << u"错误"_s
                               << u"CRC错误"_s << 2;
    QTest::newRow("--silent") << QStringList{u"--silent"_s} << u"未收到应答 (应为 37 字节)"_s
                              << u"无应答"_s << u"无应答"_s << 0;
    // The simulator leaves off the last 2 of the 37 bytes, so 35 arrive. An incomplete answer is
    // not counted under 应答.
    QTest::newRow("--truncate 2") << QStringList{u"--truncate"_s, u"2"_s}
                                  << u"应答不完整 (收到 35 字节，应为 37)"_s << u"不完整 35/37"_s
                                  << u"不完整"_s << 0;
    // Channel 4 of a module of two: exception 02.
    QTest::newRow("--channels 2") << QStringList{u"--channels"_s, u"2"_s}
                                  << u"异常 02 非法数据地址"_s << u"异常"_s << u"异常"_s << 2;
}

void TestMonitor::faults()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QString, meaning);
    QFETCH(QString, verdict);
    QFETCH(QString, counted);
    QFETCH(int, replies);
    WindowFixture w(simArgs);
    MonitorWindow *m = openMonitor(w);
    readOnce(w, m);
    readOnce(w, m);
    QCOMPARE(m->model().rowCount(), 4);
    // Two reads give rows 0 to 3, with the answers, or their absence, in rows 1 and 3. The fault
    // is charged to those rows, and the request rows 0 and 2 must stay unmarked.
    for (int row : {1, 3}) {
        QVERIFY2(cell(m, row, TrafficModel::Meaning).startsWith(meaning),
                 qPrintable(cell(m, row, TrafficModel::Meaning)));
        QCOMPARE(cell(m, row, TrafficModel::Verdict), verdict);
        QVERIFY(m->model().marked(row));
        // The mark has to reach the view as well: the row's text is drawn in pure red.
        QCOMPARE(m->model().data(m->model().index(row, TrafficModel::Data), Qt::ForegroundRole)
                     .value<QColor>(), QColor(255, 0, 0));
        QVERIFY(!m->model().marked(row - 1));
    }
    QTRY_COMPARE(count(m, u"请求"_s), 2);
    QCOMPARE(count(m, counted), 2);
    QCOMPARE(count(m, u"应答"_s), replies);
}

void TestMonitor::pauseSkipsRowsButCounts()
{
    WindowFixture w;
    MonitorWindow *m = openMonitor(w);
    auto *pause = in<QPushButton>(m, u"cmdMonitorPause"_s);
    readOnce(w, m);
    pause->click();
    QCOMPARE(pause->text(), u"继续"_s);
    readOnce(w, m);
    readOnce(w, m);
    // readOnce() does not wait while paused, so the count is what tells that both reads are over:
    // one before the pause and two during it.
    QTRY_COMPARE(count(m, u"请求"_s), 3);
    QCOMPARE(m->model().heldRows(), 2);
    // Two reads of two rows each were passed over, hence 4.
    QVERIFY2(statsText(m).endsWith(u"已暂停，跳过 4 行"_s), qPrintable(statsText(m)));
    pause->click();
    QCOMPARE(pause->text(), u"暂停"_s);
    readOnce(w, m);
    // The skipped rows do not come back on resuming: 2 from before the pause and 2 from after it.
    QCOMPARE(m->model().rowCount(), 4);
    QTRY_COMPARE(count(m, u"请求"_s), 4);
    // The number skipped stays in the line after resuming, in other words, so that a reader knows
    // the list has a gap.
    QVERIFY2(statsText(m).endsWith(u"暂停时跳过 4 行"_s), qPrintable(statsText(m)));
}

void TestMonitor::clearEmptiesRowsAndCounts()
{
    WindowFixture w;
    MonitorWindow *m = openMonitor(w);
    readOnce(w, m);
    QTRY_COMPARE(count(m, u"请求"_s), 1);
    in<QPushButton>(m, u"cmdMonitorClear"_s)->click();
    QCOMPARE(m->model().rowCount(), 0);
    // Read straight after the click, with no wait: clearing must renew the line itself and not
    // leave it for a later update.
    QCOMPARE(statsText(m), u"请求 0  应答 0  无应答 0  不完整 0  CRC错误 0  异常 0  往返时间 -"_s);
    readOnce(w, m);
    // The count starts again from zero; had the clear emptied the rows alone, it would be 2 here.
    QTRY_COMPARE(count(m, u"请求"_s), 1);
    QCOMPARE(count(m, u"应答"_s), 1);
    // The first row after a clear has no row before it to count from.
    QCOMPARE(cell(m, 0, TrafficModel::Interval), QString());
}

void TestMonitor::errorsOnly()
{
    // The fault is given once, so the first reply is bad and the later ones are good.
    WindowFixture w({u"--bad-crc"_s, u"--fault-times"_s, u"1"_s});
    MonitorWindow *m = openMonitor(w);
    readOnce(w, m);
    readOnce(w, m);
    auto *errors = in<QCheckBox>(m, u"chkMonitorErrorsOnly"_s);
    errors->setChecked(true);
    QCOMPARE(m->model().rowCount(), 1);
    QCOMPARE(cell(m, 0, TrafficModel::Verdict), u"错误"_s);
    // A good exchange adds two held rows, which is what readOnce() waits for, while the filtered
    // view stays at one row.
    readOnce(w, m);
    QCOMPARE(m->model().rowCount(), 1);
    errors->setChecked(false);
    // Filtering hides rows without dropping them, those that came while it was on included: three
    // reads, six rows.
    QCOMPARE(m->model().rowCount(), 6);
}

void TestMonitor::save()
{
    WindowFixture w({u"--bad-crc"_s, u"--fault-times"_s, u"1"_s});
    MonitorWindow *m = openMonitor(w);
    readOnce(w, m);
    readOnce(w, m);
    auto *save = in<QPushButton>(m, u"cmdMonitorSave"_s);

    w.dialog->nextFileName = w.dir.file(u"traffic.txt"_s);
    save->click();
    QCOMPARE(w.dialog->saves, 1);
    QCOMPARE(w.dialog->DialogTitle, u"保存通信记录"_s);
    QVERIFY(w.dialog->Flags & kit::CommonDialog::OverwritePrompt);
    const QByteArray all = fileOf(w, u"traffic.txt"_s);
    // The file opens with the UTF-8 byte order mark. Its three bytes are cut off before the text
    // is split, or they would cling to the first heading.
    QVERIFY(all.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(all.mid(3)).split(u"\r\n"_s);
    QCOMPARE(lines.size(), 6); // header, four rows, and the empty rest after the last CR LF
    QCOMPARE(lines[0], u"时间\t间隔\t方向\t端口\t含义\t长度\t数据\t校验"_s);
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(lines[row + 1], m->model().rowText(row));
        // Eight columns mean exactly seven tabs, so no field may carry a tab of its own.
        QCOMPARE(lines[row + 1].split(u'\t').size(), 8);
    }
    QCOMPARE(lines[5], QString());
    QVERIFY(lines[2].endsWith(u"\t错误"_s));

    // What the view shows is what is saved.
    in<QCheckBox>(m, u"chkMonitorErrorsOnly"_s)->setChecked(true);
    w.dialog->nextFileName = u"errors.txt"_s; // a bare name lands in the program folder
    save->click();
    const QStringList errors = QString::fromUtf8(fileOf(w, u"errors.txt"_s).mid(3)).split(u"\r\n"_s);
    // The header, the one error row and the empty rest after the last line end.
    QCOMPARE(errors.size(), 3);
    QVERIFY(errors[1].endsWith(u"\t错误"_s));

    // Cancelled: no file. Unwritable: a message, no file.
    w.dialog->nextFileName.clear();
    save->click();
    QCOMPARE(w.dialog->saves, 3);
    QVERIFY(w.prompt.calls.isEmpty());
    QVERIFY(w.dir.blockWith(u"blocked.txt"_s));
    w.dialog->nextFileName = w.dir.file(u"blocked.txt"_s);
    save->click();
    // The cancel before it raised no message, so this single one belongs to the failed write.
    QCOMPARE(w.prompt.calls.size(), 1);
    QCOMPARE(w.prompt.calls[0].title, u"系统出错提示"_s);
    QVERIFY(w.prompt.calls[0].text.startsWith(u"通信记录未能保存到"_s));
    QCOMPARE(w.prompt.calls[0].icon, kit::PromptIcon::Critical);
}

// The log folder made after the monitor was: the next save starts there, and a name without an
// extension is saved as a text file.
void TestMonitor::saveStartsInTheLogFolderOfNow()
{
    WindowFixture w;
    MonitorWindow *m = openMonitor(w);
    readOnce(w, m);
    auto *save = in<QPushButton>(m, u"cmdMonitorSave"_s);
    w.dialog->nextFileName = u"first"_s;
    save->click();
    QCOMPARE(w.dialog->InitDir, w.dir.path() + u'/');
    // The missing extension is supplied before the file is made, so nothing is left under the bare
    // name.
    QVERIFY(fileOf(w, u"first.txt"_s).startsWith("\xEF\xBB\xBF"));
    QVERIFY(!w.dir.exists(u"first"_s));

    // The folder appears between two saves of one open monitor. The start folder must therefore be
    // worked out at each save and not kept from when the window was made.
    QVERIFY(QDir().mkpath(w.dir.file(u"log"_s)));
    w.dialog->nextFileName = u"traffic"_s;
    save->click();
    QCOMPARE(w.dialog->InitDir, w.dir.file(u"log"_s) + u'/');
    // Header, two rows and the empty rest make 4.
    QCOMPARE(QString::fromUtf8(fileOf(w, u"log/traffic.txt"_s).mid(3)).split(u"\r\n"_s).size(), 4);
    // An extension that was typed is kept, not followed by another.
    w.dialog->nextFileName = u"traffic.log"_s;
    save->click();
    QVERIFY(w.dir.exists(u"log/traffic.log"_s));
    QVERIFY(w.prompt.calls.isEmpty());
}

void TestMonitor::copySelectedRows()
{
    WindowFixture w;
    MonitorWindow *m = openMonitor(w);
    readOnce(w, m);
    readOnce(w, m);
    auto *table = in<QTableView>(m, u"lstTraffic"_s);
    table->setFocus();
    // Row 3 is selected before row 1 on purpose: the copy must come out in row order, not in the
    // order of selecting.
    table->selectionModel()->select(m->model().index(3, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(m->model().index(1, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Emptied first, so that text left from before cannot satisfy the comparison.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    // Each row ends in a bare line feed, the last one too, unlike the CR LF of a saved file.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             m->model().rowText(1) + u'\n' + m->model().rowText(3) + u'\n');
}

void TestMonitor::followsTheNewestRow()
{
    WindowFixture w;
    MonitorWindow *m = openMonitor(w);
    QScrollBar *scroll = in<QTableView>(m, u"lstTraffic"_s)->verticalScrollBar();
    // Feeds the model directly, with one flush() after the whole batch, so that hundreds of rows
    // need no port traffic.
    const auto add = [m](int rows) {
        for (int i = 0; i < rows; ++i)
            m->model().addSent(request(i * 1000));
        m->model().flush();
    };
    add(200);
    QTRY_VERIFY(scroll->maximum() > 0);
    QTRY_COMPARE(scroll->value(), scroll->maximum());
    // Scrolled away, the view stays where the operator put it.
    scroll->setValue(10);
    add(50);
    // With a scroll bar that counts rows, 200 rows cannot give a maximum above 200. Passing it
    // shows that the second batch has been laid out, and only then does an unmoved value of 10
    // mean anything. The wait for 250 below works the same way.
    QTRY_VERIFY(scroll->maximum() > 200);
    QCOMPARE(scroll->value(), 10);
    // Back at the bottom, it follows again.
    scroll->setValue(scroll->maximum());
    add(50);
    QTRY_VERIFY(scroll->maximum() > 250);
    QTRY_COMPARE(scroll->value(), scroll->maximum());
}

void TestMonitor::drawnAsAWholeRepaintDraws()
{
    // The view paints only what changed as rows come; what is on the screen after each batch
    // must be what a repaint of the whole window draws.
    WindowFixture w;
    MonitorWindow *m = openMonitor(w);
    // The comparison reads the screen, so the window must really be on it first.
    QVERIFY(QTest::qWaitForWindowExposed(m));
    QScrollBar *scroll = in<QTableView>(m, u"lstTraffic"_s)->verticalScrollBar();
    // Shared by all batches, so times keep rising from one call to the next.
    qint64 us = 0;
    const auto add = [&](int requests, int replies) {
        for (int i = 0; i < requests; ++i)
            m->model().addSent(request(us += 1000));
        for (int i = 0; i < replies; ++i) {
            rtu::ExchangeRecord r;
            r.kind = rtu::RequestKind::RegisterRead;
            r.port = 1;
            r.request = request(0).bytes;
            // The length of a full answer to two registers: 3 bytes of head, 4 of data and 2 of
            // CRC. No reply bytes are filled in, so these exchanges are judged as failed and give
            // the red rows.
            r.awaited = 9;
            r.writtenUs = us += 1000;
            r.closedUs = us + 200000;
            // The verdict is worked out from the fields above, so they must be set first, and the
            // record judged before the model takes it.
            rtu::judgeReply(r);
            m->model().addClosed(r);
        }
        m->model().flush();
    };
    // What the window system was given, against the window drawn afresh.
    const auto sameAsWhole = [&](const char *step) {
        // The second pass picks up repaints that were posted while the first was running.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const QImage shown = m->screen()->grabWindow(m->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage whole = m->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), whole.size());
        QVERIFY2(shown == whole, step);
    };
    add(1, 1);
    sameAsWhole("two rows");
    add(3, 2);
    sameAsWhole("a few more");
    // Eight batches of 7 on top of the 7 rows already there make 63, enough to run past the
    // visible page.
    for (int batch = 0; batch < 8; ++batch)
        add(4, 3);
    QTRY_VERIFY(scroll->maximum() > 0);
    QCOMPARE(scroll->value(), scroll->maximum());
    sameAsWhole("past a page, following");
    add(1, 1);
    sameAsWhole("a batch more, only the scroll bar's handle moved");
    // Adds 10000 rows to the 65 held so far. The check after it proves that the limit was reached,
    // so from here on each new row pushes out an old one and the whole list shifts.
    for (int batch = 0; batch < 100; ++batch)
        add(60, 40);
    QCOMPARE(m->model().heldRows(), TrafficModel::MaxRows);
    sameAsWhole("the oldest going while following");
    add(3, 4);
    sameAsWhole("the oldest going, more red rows than before");
    // Away from the bottom the view no longer follows, yet the rows under it still move as the
    // oldest go.
    scroll->setValue(scroll->maximum() / 2);
    add(2, 2);
    sameAsWhole("the oldest going, scrolled away");
    in<QCheckBox>(m, u"chkMonitorErrorsOnly"_s)->setChecked(true);
    add(2, 3);
    sameAsWhole("errors only");
}

void TestMonitor::keepsItsPlace()
{
    WindowFixture w;
    MonitorWindow *m = openMonitor(w);
    m->move(40, 50);
    m->resize(700, 420);
    // Written when the window closes, not while it moves.
    QVERIFY(!w.dir.exists(u"monitor.set"_s));
    m->close();
    // The fields are x, y, width and height, ended by CR LF.
    QCOMPARE(fileOf(w, u"monitor.set"_s), QByteArray("40,50,700,420\r\n"));
    openMonitor(w);
    // Only the size changes this time, so the expected 40,50 also shows that the position outlived
    // hiding and showing again.
    m->resize(720, 430);
    m->close();
    QCOMPARE(fileOf(w, u"monitor.set"_s), QByteArray("40,50,720,430\r\n"));
    // The program's end closes it too.
    openMonitor(w);
    // One pixel off the earlier place, so a file left from the close before could not pass for a
    // new one.
    m->move(41, 50);
    w.window->close();
    // The close ends every wait from now on; the next windows of this test run on.
    rtu::setQuitting(false);
    QCOMPARE(fileOf(w, u"monitor.set"_s), QByteArray("41,50,720,430\r\n"));
    // Puts back the place that the next window is expected to open at, since the close above has
    // just stored 41.
    QVERIFY(w.dir.write(u"monitor.set"_s, "40,50,720,430\r\n"));

    // A second main window on the same folder stands for the next start of the program, with the
    // file as its source of the place.
    app::MainWindow next(w.dir.path(), w.prompt, w.users, new testsupport::ScriptedDialog);
    next.findChild<QAction *>(u"actMonitor"_s)->trigger();
    QCOMPARE(next.monitor()->pos(), QPoint(40, 50));
    QCOMPARE(next.monitor()->size(), QSize(720, 430));

    // A place on no screen: the size comes back, the window comes where it can be reached.
    QVERIFY(w.dir.write(u"monitor.set"_s, "5000,5000,640,400\r\n"));
    app::MainWindow far(w.dir.path(), w.prompt, w.users, new testsupport::ScriptedDialog);
    far.findChild<QAction *>(u"actMonitor"_s)->trigger();
    QCOMPARE(far.monitor()->size(), QSize(640, 400));
    QVERIFY(far.monitor()->pos() != QPoint(5000, 5000));
    // The top-left corner must lie within the usable area, clear of panels, so that the window can
    // be taken hold of.
    QVERIFY(far.monitor()->screen()->availableGeometry().contains(far.monitor()->pos()));
}

// A FIFO named monitor.set would hold the monitor's opening in open() until a writer came: it
// is never opened, the window opens at its default place and says why, and the close leaves it.
void TestMonitor::fifoForPlaceRefused()
{
    WindowFixture w;
    // Made before the monitor is opened, because opening is when the place is read.
    testsupport::HostileFile fifo(w.dir.path(), u"monitor.set"_s, testsupport::Hostile::Fifo);
    QVERIFY(fifo.isMade());
    MonitorWindow *m = openMonitor(w);
    QVERIFY(m->isVisible());
    QVERIFY(!fifo.fifoWaitedOn());
    QCOMPARE(w.prompt.texts().size(), 1);
    QVERIFY2(w.prompt.texts().first().endsWith(u"monitor.set 是命名管道（FIFO），不是普通文件，未读取；监视窗口按默认位置打开"_s),
             qPrintable(w.prompt.texts().first()));
    // The move gives the close a new place to store, so leaving the FIFO unchanged is a real
    // refusal and not a lack of anything to write.
    m->move(40, 50);
    m->close();
    QVERIFY(fifo.unchanged());
}

// A place far larger than any screen, as a damaged monitor.set holds it: the window fits the
// room its screen has instead of taking seconds and gigabytes to draw.
void TestMonitor::placeLargerThanTheScreen()
{
    WindowFixture w;
    // The line is well formed and has four numbers, so it is the size that must be limited, not
    // the parsing that must fail.
    QVERIFY(w.dir.write(u"monitor.set"_s, "0,0,99999,99999\r\n"));
    MonitorWindow *m = openMonitor(w);
    const QRect room = m->screen()->availableGeometry();
    QVERIFY2(m->width() <= room.width() && m->height() <= room.height(),
             qPrintable(u"%1x%2 on %3x%4"_s.arg(m->width()).arg(m->height()).arg(room.width()).arg(room.height())));
    // Cutting the size down must not end at nothing.
    QVERIFY(m->width() > 0 && m->height() > 0);
}

void TestMonitor::closedMonitorWatchesNothing()
{
    WindowFixture w;
    MonitorWindow *m = openMonitor(w);
    m->close();
    // The window is hidden, so readOnce() returns without waiting for rows.
    readOnce(w, m);
    openMonitor(w);
    // What went over the line while the window was closed is not filled in afterwards.
    QCOMPARE(m->model().heldRows(), 0);
    // The road's counts go on whether the window looks or not.
    QTRY_COMPARE(count(m, u"请求"_s), 1);
    // Open again, the monitor takes rows once more, and the list starts with this read.
    readOnce(w, m);
    QCOMPARE(m->model().rowCount(), 2);
}

void TestMonitor::portLostAndBack()
{
    // The adapter is configured by a link, so the same port opens again when it is back.
    QTemporaryDir links;
    const QString link = links.filePath(u"usb-FTDI_FT232R_USB_UART_A10KXYZ1-if00-port0"_s);
    WindowFixture w({u"--link"_s, link});
    // Maps COM port 1 to the link and not to the device behind it, which may have another name
    // when it returns. The entry is selected after the file is written, so that the new mapping is
    // the one used.
    QVERIFY(w.dir.write(u"ports.set"_s, "1," + link.toLocal8Bit() + "\r\n"));
    w.window->portPanel().selectPortEntry(0);
    MonitorWindow *m = openMonitor(w);
    readOnce(w, m);
    w.sim.stop();
    // The loss makes a row of its own without any click: two rows from the read and one event.
    QTRY_COMPARE(m->model().heldRows(), 3);
    QCOMPARE(cell(m, 2, TrafficModel::Direction), u"事件"_s);
    QVERIFY2(cell(m, 2, TrafficModel::Meaning).startsWith(u"串口已断开"_s), qPrintable(cell(m, 2, TrafficModel::Meaning)));
    QCOMPARE(cell(m, 2, TrafficModel::Port), u"COM1 "_s + link);
    QVERIFY(m->model().marked(2));
    // A second simulator puts the same link back, perhaps leading to a different device.
    testsupport::SimProcess back({u"--link"_s, link, u"--baud"_s, u"19200"_s});
    QVERIFY(!back.devicePath().isEmpty());
    // Nothing is pressed between the two events, so the fourth row can come only from the program
    // finding the port again by itself.
    QTRY_COMPARE_WITH_TIMEOUT(m->model().heldRows(), 4, 5000);
    QCOMPARE(cell(m, 3, TrafficModel::Meaning), u"串口已重新连接"_s);
    // Losing the port is marked as an error, its return is not.
    QVERIFY(!m->model().marked(3));
}

// Supplies main() with the application object that the widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestMonitor)
#include "tst_monitor.moc"
