// SPDX-License-Identifier: GPL-3.0-or-later
// The readings log switch, its failure, the log folder and the trend window on a real main
// window offscreen. Readings come as the request road hands them over: exchange records.

#include "windowfixture.h"

#include "acquisition/readinglog.h"
#include "acquisition/readings.h"
#include "acquisition/readingsfeed.h"
#include "acquisition/readingsrecorder.h"
#include "acquisition/registerread.h"
#include "trend/trendwindow.h"
#include "modbus/framecodec.h"
#include "generatedlog.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <qcustomplot.h>

#include <cmath>

using acquisition::SeriesKey;
using testsupport::WindowFixture;

namespace {

// A good reply of channel ch from address 1: registers raw from sensor start on.
rtu::ExchangeRecord channelRead(quint8 channel, const QList<quint16> &raw, quint8 start = 1,
                                bool good = true)
{
    rtu::ExchangeRecord record;
    record.kind = rtu::RequestKind::ChannelRead;
    // Address 1, function 4, and as many registers as raw has values, so that request and reply
    // agree on the length.
    record.request = acquisition::registerReadRequest(1, 4, start, quint8(raw.size()), channel);
    QByteArray reply;
    // The reply's head: address, function and the number of data bytes, two for each register.
    reply.append(char(1)).append(char(4)).append(char(2 * raw.size()));
    // High byte first: 2500 is 0x09C4 and goes out as 09 C4.
    for (quint16 r : raw)
        reply.append(char(r >> 8)).append(char(r & 0xFF));
    // The index passed is that of the last byte so far: two registers make 3 + 4 = 7 bytes, so it
    // is 6.
    rtu::putCrc(reply, qint16(reply.size() - 1));
    // Xor with a value that is not zero always changes the byte, so the check fails for certain
    // while length, address and data stay as in a good reply.
    if (!good)
        reply[reply.size() - 1] = char(reply[reply.size() - 1] ^ 0x5A);
    record.reply = reply;
    record.writtenUs = 10;
    record.firstByteUs = 20;
    // Taken after the CRC is in place: the reply is exactly as long as was awaited, so a record
    // with good = false fails for its CRC and not for its length.
    record.awaited = int(reply.size());
    return record;
}

QAction *action(const WindowFixture &w, const char *name)
{
    return w.named<QAction>(QLatin1String(name));
}

// The file name comes from the recorder's own naming function, so the tests look where the program
// writes.
QByteArray logOf(const WindowFixture &w, const QDate &day)
{
    return w.dir.read(QStringLiteral("log/") + acquisition::readingsLogName(day));
}

// The header line ends in CRLF too and is taken off: a header with two rows counts 3 - 1 = 2. An
// empty log gives -1, which is how tests tell that nothing was written at all from a file with
// only its header, 0.
int rows(const QByteArray &log)
{
    return int(log.count("\r\n")) - 1;
}

// Replaces what the window would take from outside: the time of a reading, the failure box and the
// opening of a folder. Time stands still unless a test moves now, so the expected log text can be
// written out in full. The lambdas hold this, so an object must stay where it was made and not be
// copied.
struct Clocked {
    explicit Clocked(WindowFixture &w) : fixture(w)
    {
        w.window->readingsFeed().clock = [this] { return now; };
        auto &recorder = w.window->readingsRecorder();
        recorder.showFailure = [this](const QString &text) { failures << text; };
        recorder.openUrl = [this](const QUrl &url) {
            opened << url;
            return true;
        };
    }
    void take(const rtu::ExchangeRecord &record) { fixture.window->readingsFeed().take(record); }

    WindowFixture &fixture;
    // Two seconds before a new year, so that a step of 3 s changes day, month, year and log file
    // at once. The fixed offset of eight hours keeps the expected text independent of the
    // machine's time zone.
    QDateTime now = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58), Qt::OffsetFromUTC, 8 * 3600);
    QStringList failures;
    QList<QUrl> opened;
};

// Counts the pixels of exactly this colour, with alpha masked out. Blended pixels at a smoothed
// edge do not count, so the result is a lower bound of what was drawn.
int exactPixels(const QImage &image, const QColor &colour)
{
    int n = 0;
    const QRgb wanted = colour.rgb();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (wanted & 0xFFFFFF);
    }
    return n;
}

} // namespace

// Each test makes its own program folder and window, so the tests can run singly and in any order.
// Those in the first group mostly hand made-up records to the readings feed or open files written
// by the test; the last four press the window's read buttons and work with what the simulator
// answers.
class TestTrendWindow : public QObject {
    Q_OBJECT
private slots:
    void switchKeptInLogSet_data();
    void switchKeptInLogSet();
    void logsOnlyWhenOn();
    void unwritableFolderSaysSoOnce();
    void failureBoxWaitsForNobody();
    void opensTheLogFolder();
    void showsALogFile();
    void liveReadingsWithTheLogOff();
    void severalDays();
    void zoomAndPanTheTimeOnly();
    void atMostSixteenCurves();
    void refusesAForeignFile();
    void hostileFilesOpenBounded_data();
    void hostileFilesOpenBounded();
    void singleReadingIsMarked();

    void tenChannelReadLogged();
    void rowsAfterTheReplyIsShown();
    void badCrcLogsNothing();
    void unwritableFolderDuringReads();
};

void TestTrendWindow::switchKeptInLogSet_data()
{
    QTest::addColumn<QByteArray>("logSet"); // "-" for no file
    QTest::addColumn<bool>("on");
    QTest::newRow("missing-is-off") << QByteArray("-") << false;
    QTest::newRow("one-crlf-is-on") << QByteArray("1\r\n") << true;
    QTest::newRow("zero-is-off") << QByteArray("0\r\n") << false;
    QTest::newRow("other-is-off") << QByteArray("yes\r\n") << false;
}

void TestTrendWindow::switchKeptInLogSet()
{
    QFETCH(QByteArray, logSet);
    QFETCH(bool, on);
    testsupport::ProgramDir dir;
    if (logSet != "-")
        QVERIFY(dir.write(QStringLiteral("log.set"), logSet));
    testsupport::RecordingPrompt prompt;
    app::UserTable users;
    {
        // This window is gone at the end of the block, before the next one is made: the second
        // window can know the switch's state only from log.set.
        app::MainWindow window(dir.path(), prompt, users, new testsupport::ScriptedDialog);
        auto *log = kit::control<QAction>(&window, QStringLiteral("actLogReadings"));
        QCOMPARE(log->text(), QStringLiteral("记录温度数据(&L)"));
        QVERIFY(log->isCheckable());
        QCOMPARE(log->isChecked(), on);
        QCOMPARE(window.readingsRecorder().logging(), on);
        // The file is compared without running the event loop in between, so the switch has to be
        // stored within the trigger itself.
        log->trigger();
        QCOMPARE(dir.read(QStringLiteral("log.set")), on ? QByteArray("0\r\n") : QByteArray("1\r\n"));
    }
    app::MainWindow again(dir.path(), prompt, users, new testsupport::ScriptedDialog);
    QCOMPARE(kit::control<QAction>(&again, QStringLiteral("actLogReadings"))->isChecked(), !on);
    QVERIFY(prompt.calls.isEmpty());
}

// Every good reply is a row per register; a reply that fails a check is none. A new file
// begins at local midnight.
void TestTrendWindow::logsOnlyWhenOn()
{
    WindowFixture w;
    QVERIFY(w.started);
    Clocked c(w);
    c.take(channelRead(1, {2500, 2600}));
    // Lets a deferred write happen if there is one; without this a missing folder could just mean
    // that the write was still to come.
    QCoreApplication::processEvents();
    QVERIFY(!w.dir.exists(QStringLiteral("log")));

    action(w, "actLogReadings")->trigger();
    // 0xFFFF is the raw value of an absent sensor. It still gives a row, with 65535 as raw and
    // nothing in the value column.
    c.take(channelRead(1, {2500, 0xFFFF}));
    c.take(channelRead(2, {2700, 2800}, 1, false));
    // 23:59:58 and 3 s is 00:00:01 of the next day, so channel 7's reading belongs in the file of
    // 2027-01-01.
    c.now = c.now.addSecs(3);
    c.take(channelRead(7, {40001}));
    // Written once the reply has been dealt with, not inside its handling.
    QVERIFY(!w.dir.exists(QStringLiteral("log")));
    QTRY_VERIFY(w.dir.exists(QStringLiteral("log/readings-2027-01-01.csv")));
    // The whole file is compared: byte order mark, header and channel 1's two rows. Channel 2's
    // reply with the bad CRC must have left nothing between or after them.
    QCOMPARE(logOf(w, QDate(2026, 12, 31)),
             QByteArray("\xEF\xBB\xBFtime,address,channel,sensor,raw,value\r\n"
                        "2026-12-31T23:59:58.000+08:00,1,1,1,2500,25.00\r\n"
                        "2026-12-31T23:59:58.000+08:00,1,1,2,65535,\r\n"));
    QCOMPARE(rows(logOf(w, QDate(2027, 1, 1))), 1);
    // The raw value is read as a signed 16-bit number of hundredths: 40001 - 65536 = -25535, which
    // is -255.35.
    QVERIFY(logOf(w, QDate(2027, 1, 1)).endsWith("2027-01-01T00:00:01.000+08:00,1,7,1,40001,-255.35\r\n"));

    // Switched off with a reading not yet written: it was taken while the log was on.
    c.take(channelRead(8, {1234}));
    // Switching off has to write the row still waiting, as no event loop runs before the count on
    // the next line goes from 1 to 2.
    action(w, "actLogReadings")->trigger();
    QCOMPARE(rows(logOf(w, QDate(2027, 1, 1))), 2);
    // This one comes after the switch went off. Events are run before counting, so a row that was
    // only late would be seen.
    c.take(channelRead(9, {1234}));
    QCoreApplication::processEvents();
    QCOMPARE(rows(logOf(w, QDate(2027, 1, 1))), 2);
    QVERIFY(c.failures.isEmpty());
}

void TestTrendWindow::unwritableFolderSaysSoOnce()
{
    WindowFixture w;
    QVERIFY(w.started);
    // A plain file in the folder's place makes creating the folder fail for any user; taking away
    // permissions would not stop root.
    QVERIFY(w.dir.write(QStringLiteral("log"), "a file where the folder should be"));
    Clocked c(w);
    action(w, "actLogReadings")->trigger();
    // All ten replies are handed over before the event loop runs, so several rows are waiting when
    // the write fails, and still just one message may come of it.
    for (int channel = 1; channel <= 10; ++channel)
        c.take(channelRead(quint8(channel), {2500, 2600}));
    // The message comes once the reply's handling is over, never inside it.
    QVERIFY(c.failures.isEmpty());
    QTRY_COMPARE(c.failures.size(), 1);
    QVERIFY2(c.failures[0].contains(QStringLiteral("记录已关闭")), qPrintable(c.failures[0]));
    // After the failure the switch is off in the menu and in log.set alike, so the next start does
    // not begin with logging on.
    QVERIFY(!action(w, "actLogReadings")->isChecked());
    QCOMPARE(w.dir.read(QStringLiteral("log.set")), QByteArray("0\r\n"));
    c.take(channelRead(1, {2500, 2600}));
    // Time for a second message, which must not come: the log is off by now, so this reading is
    // not written.
    QTest::qWait(50);
    QCOMPARE(c.failures.size(), 1);
    QVERIFY(w.prompt.calls.isEmpty());
}

// The program's own box: on frmMain, shown without a loop of its own, so nothing waits for it.
void TestTrendWindow::failureBoxWaitsForNobody()
{
    WindowFixture w;
    QVERIFY(w.started);
    QVERIFY(w.dir.write(QStringLiteral("log"), "a file where the folder should be"));
    w.window->show();
    // Only the clock is replaced here and showFailure is left alone, since the program's own
    // message box is what this test looks at.
    w.window->readingsFeed().clock = [] { return QDateTime::currentDateTime(); };
    action(w, "actLogReadings")->trigger();
    w.window->readingsFeed().take(channelRead(1, {2500}));
    QMessageBox *box = nullptr;
    // The box is made only when the deferred write has failed, so the search is repeated until it
    // turns up.
    QTRY_VERIFY((box = w.window->findChild<QMessageBox *>(QStringLiteral("msgLogFailed"))) != nullptr);
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->parentWidget(), w.form());
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QVERIFY(box->text().contains(QDir::toNativeSeparators(w.dir.file(QStringLiteral("log")))));
    // The reply after it is handled at once, as every other one.
    w.window->readingsFeed().take(channelRead(2, {2500}));
    // The second reply adds no further box while the first one is still open.
    QCOMPARE(w.window->findChildren<QMessageBox *>().size(), 1);
    box->button(QMessageBox::Ok)->click();
    // It is not enough that the box is hidden: it must be deleted, or each failure would leave one
    // more child on the window.
    QTRY_VERIFY(w.window->findChildren<QMessageBox *>().isEmpty());
}

void TestTrendWindow::opensTheLogFolder()
{
    WindowFixture w;
    QVERIFY(w.started);
    Clocked c(w);
    auto *folder = action(w, "actOpenLogFolder");
    QCOMPARE(folder->text(), QStringLiteral("打开记录文件夹"));
    folder->trigger();
    // The recorder's openUrl hook caught the address, so no file manager starts during the test.
    QCOMPARE(c.opened, QList<QUrl>{QUrl::fromLocalFile(w.dir.file(QStringLiteral("log")))});
    // Nothing has been logged yet, so it is the menu action itself that has to create the folder.
    QVERIFY(QFileInfo(w.dir.file(QStringLiteral("log"))).isDir());
    QVERIFY(w.prompt.calls.isEmpty());
}

// A log file opened through cmdTrendOpen: its series in the tree, the first channel drawn,
// the newest values of channels 1 to 10 in the table, a failed read and an absent sensor as
// gaps, and an exported picture that shows the first curve.
void TestTrendWindow::showsALogFile()
{
    WindowFixture w;
    QVERIFY(w.started);
    const QString path = w.dir.file(QStringLiteral("readings-2026-12-31.csv"));
    {
        QDir().mkpath(w.dir.path());
        QByteArray log = QByteArray("\xEF\xBB\xBF") + acquisition::LogHeader + "\r\n";
        const QDateTime start(QDate(2026, 12, 31), QTime(10, 0), Qt::OffsetFromUTC, 8 * 3600);
        for (int read = 0; read < 20; ++read) {
            if (read == 10)
                continue; // a read that failed: no rows
            const QByteArray time = acquisition::logTimeText(start.addSecs(3 * read));
            for (int channel = 1; channel <= 10; ++channel) {
                for (int sensor = 1; sensor <= 3; ++sensor) {
                    // The value names its source: channel 7, sensor 1, read 19 gives 7000 + 10 +
                    // 19 = 7029, shown as 70.29. A mix-up of channels, sensors or reads would show
                    // up as a wrong number.
                    const quint16 raw = channel == 1 && sensor == 2 && read == 5
                                            ? 0xFFFF
                                            : quint16(channel * 1000 + sensor * 10 + read);
                    acquisition::appendLogRow(log, time, 1, channel, sensor, raw);
                }
            }
        }
        QVERIFY(w.dir.write(QStringLiteral("readings-2026-12-31.csv"), log));
    }
    app::TrendWindow *trend = w.window->trendWindow();
    trend->show();
    QCOMPARE(trend->objectName(), QStringLiteral("frmTrend"));
    // The scripted dialog hands out this path when the button's click opens it.
    w.dialog->nextFileNames = {path};
    kit::control<QPushButton>(trend, QStringLiteral("cmdTrendOpen"))->click();
    QCOMPARE(w.dialog->opens, 1);
    QVERIFY(w.dialog->Flags & kit::CommonDialog::AllowMultiselect);

    auto *tree = kit::control<QTreeWidget>(trend, QStringLiteral("lstTrendSeries"));
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("地址 1"));
    QCOMPARE(tree->topLevelItem(0)->childCount(), 10);
    QCOMPARE(tree->topLevelItem(0)->child(9)->text(0), QStringLiteral("通道 10"));
    QCOMPARE(tree->topLevelItem(0)->child(9)->child(2)->text(0), QStringLiteral("传感器 3"));
    QCOMPARE(tree->topLevelItem(0)->child(0)->checkState(0), Qt::Checked);

    trend->redrawNow();
    QCustomPlot *plot = trend->plot();
    // One curve for each of channel 1's three sensors; the other nine channels start unticked.
    QCOMPARE(plot->graphCount(), 3);
    // 19 reads of sensor 1, and a break where read 10 is missing.
    const auto *first = plot->graph(0)->data().data();
    QCOMPARE(first->size(), 20);
    int gaps = 0;
    for (auto it = first->constBegin(); it != first->constEnd(); ++it)
        gaps += std::isnan(it->value);
    QCOMPARE(gaps, 1);
    const auto *second = plot->graph(1)->data().data();
    // Point 5 is the absent sensor: it stays in the curve as NaN, which breaks the line, and does
    // not shift the points after it.
    QVERIFY(std::isnan((second->constBegin() + 5)->value));
    // Channel 1, sensor 2, read 4: 1000 + 20 + 4 = 1024, so 10.24.
    QCOMPARE((second->constBegin() + 4)->value, 10.24);

    auto *latest = kit::control<QTableWidget>(trend, QStringLiteral("lstTrendLatest"));
    QCOMPARE(latest->rowCount(), 10);
    QCOMPARE(latest->columnCount(), 3);
    QCOMPARE(latest->verticalHeaderItem(6)->text(), QStringLiteral("通道7"));
    // Rows and columns count from zero: row 6, column 0 is channel 7, sensor 1. Its newest read is
    // number 19, so 70.29; channel 10, sensor 3 has 10000 + 30 + 19 = 10049, so 100.49.
    QCOMPARE(latest->item(6, 0)->text(), QStringLiteral("70.29"));
    QCOMPARE(latest->item(9, 2)->text(), QStringLiteral("100.49"));

    const QString picture = w.dir.file(QStringLiteral("trend.png"));
    w.dialog->nextFileNames.clear();
    w.dialog->nextFileName = picture;
    kit::control<QPushButton>(trend, QStringLiteral("cmdTrendExport"))->click();
    QCOMPARE(w.dialog->saves, 1);
    const QImage image(picture);
    QVERIFY(!image.isNull());
    // The colour is asked of the window, not written here, so the test does not depend on the
    // palette.
    const QColor colour = trend->curveColour(SeriesKey{1, 1, 1});
    QVERIFY(colour.isValid());
    // Far more than the legend's short line: the curve itself is drawn in that colour.
    QVERIFY2(exactPixels(image, colour) > 300, qPrintable(QString::number(exactPixels(image, colour))));
    QVERIFY(w.prompt.calls.isEmpty());
}

// With the log off the window still follows the reads since it was opened: values in the
// table (channels 7 to 10 too), curves, and a failed read as a gap.
void TestTrendWindow::liveReadingsWithTheLogOff()
{
    WindowFixture w;
    QVERIFY(w.started);
    Clocked c(w);
    // The window is fetched before the first reading, since it follows only what comes from then
    // on.
    app::TrendWindow *trend = w.window->trendWindow();
    action(w, "actTrend")->trigger();
    QVERIFY(trend->isVisible());
    QCOMPARE(action(w, "actTrend")->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
    for (int read = 0; read < 3; ++read) {
        for (int channel = 1; channel <= 10; ++channel) {
            // Sensor 2 is absent in every read, and channel 1's second read has a bad CRC. All
            // others are good, so the one failed read must leave its mark in channel 1 alone.
            c.take(channelRead(quint8(channel), {quint16(2000 + channel * 100 + read), 0xFFFF},
                               1, !(read == 1 && channel == 1)));
            c.now = c.now.addMSecs(300);
            // The curves take each reading as it comes, as in a running loop.
            QCoreApplication::processEvents();
        }
    }
    QVERIFY(!w.dir.exists(QStringLiteral("log")));
    auto *latest = kit::control<QTableWidget>(trend, QStringLiteral("lstTrendLatest"));
    for (int channel = 7; channel <= 10; ++channel) {
        // The last of the three reads counts: channel 7 has 2000 + 700 + 2 = 2702, which is 27.02.
        // The dash in the next column stands for the absent sensor.
        QCOMPARE(latest->item(channel - 1, 0)->text(), acquisition::temperatureText(2000 + channel * 100 + 2));
        QCOMPARE(latest->item(channel - 1, 1)->text(), QStringLiteral("—"));
    }
    trend->redrawNow();
    const auto *first = trend->plot()->graph(0)->data().data();
    // A value, a gap and a value: the failed read takes a point of its own, so the line does not
    // run on across it.
    QCOMPARE(first->size(), 3);
    QVERIFY(std::isnan((first->constBegin() + 1)->value));
    // Channel 1, read 2: 2000 + 100 + 2 = 2102, so 21.02.
    QCOMPARE((first->constBegin() + 2)->value, 21.02);
    QVERIFY(kit::control<QCheckBox>(trend, QStringLiteral("chkTrendFollow"))->isChecked());
    // With following ticked, the newest point has to lie within the visible time range.
    QVERIFY(trend->plot()->xAxis->range().contains(first->constBegin()[2].key));
}

namespace {

// Three reads of sensors 1 and 2 of channel 1, 3 s apart, from start on.
QByteArray dayLog(const QDateTime &start)
{
    // The same start as in a log the program writes: byte order mark, then the header line.
    QByteArray log = QByteArray("\xEF\xBB\xBF") + acquisition::LogHeader + "\r\n";
    for (int read = 0; read < 3; ++read) {
        const QByteArray time = acquisition::logTimeText(start.addSecs(3 * read));
        // Sensor 1 reads 20.00, 20.01 and 20.02, sensor 2 the same from 30.00 on.
        acquisition::appendLogRow(log, time, 1, 1, 1, quint16(2000 + read));
        acquisition::appendLogRow(log, time, 1, 1, 2, quint16(3000 + read));
    }
    return log;
}

} // namespace

// Two day files chosen at once, in any order: one curve over both days, a gap over the night.
void TestTrendWindow::severalDays()
{
    WindowFixture w;
    QVERIFY(w.started);
    const QDateTime first(QDate(2026, 12, 30), QTime(23, 0), Qt::OffsetFromUTC, 8 * 3600);
    QVERIFY(w.dir.write(QStringLiteral("readings-2026-12-30.csv"), dayLog(first)));
    // Eight hours after 23:00 is 07:00 of the next day, so the two files leave a long stretch
    // without readings between them.
    QVERIFY(w.dir.write(QStringLiteral("readings-2026-12-31.csv"), dayLog(first.addSecs(3600 * 8))));
    app::TrendWindow *trend = w.window->trendWindow();
    trend->show();
    // The later day comes first in the choice, so the curve is right only if the readings are put
    // in order of time.
    w.dialog->nextFileNames = {w.dir.file(QStringLiteral("readings-2026-12-31.csv")),
                               w.dir.file(QStringLiteral("readings-2026-12-30.csv"))};
    kit::control<QPushButton>(trend, QStringLiteral("cmdTrendOpen"))->click();
    trend->redrawNow();
    QCOMPARE(trend->plot()->graphCount(), 2);
    const auto *curve = trend->plot()->graph(0)->data().data();
    // Three points of the first day, one NaN for the night and three of the second day; the NaN is
    // therefore at index 3.
    QCOMPARE(curve->size(), 7);
    // The time axis counts in seconds since the epoch, hence the division by 1000.
    QCOMPARE(curve->constBegin()->key, first.toMSecsSinceEpoch() / 1000.0);
    QVERIFY(std::isnan((curve->constBegin() + 3)->value));
    QCOMPARE((curve->constEnd() - 1)->value, 20.02);
    QVERIFY(trend->windowTitle().contains(QStringLiteral("readings-2026-12-30.csv")));
    QVERIFY(trend->windowTitle().contains(QStringLiteral("readings-2026-12-31.csv")));
    QVERIFY(w.prompt.calls.isEmpty());
}

// The wheel zooms and a drag pans the time axis; the temperature axis follows what is in view.
// A drag lets go of the newest readings.
void TestTrendWindow::zoomAndPanTheTimeOnly()
{
    WindowFixture w;
    QVERIFY(w.started);
    const QDateTime first(QDate(2026, 12, 30), QTime(23, 0), Qt::OffsetFromUTC, 8 * 3600);
    QVERIFY(w.dir.write(QStringLiteral("readings-2026-12-30.csv"), dayLog(first)));
    app::TrendWindow *trend = w.window->trendWindow();
    trend->show();
    QVERIFY(trend->openFiles({w.dir.file(QStringLiteral("readings-2026-12-30.csv"))}));
    trend->redrawNow();
    QCustomPlot *plot = trend->plot();
    const QCPRange time = plot->xAxis->range();
    const QPoint middle = plot->axisRect()->rect().center();

    // An angle of 120 is one notch of an ordinary mouse wheel, turned away from the user.
    QWheelEvent wheel(middle, plot->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &wheel);
    QVERIFY2(plot->xAxis->range().size() < time.size(), "the wheel zooms in on the time axis");

    auto *follow = kit::control<QCheckBox>(trend, QStringLiteral("chkTrendFollow"));
    QVERIFY(follow->isChecked());
    // Plays a whole drag from the middle of the plot. The move event names no button as its cause
    // but has the left one held down, as a real mouse reports it. sendEvent() delivers directly,
    // so the axes can be read as soon as the lambda returns.
    const auto drag = [plot, middle](QPoint by) {
        const QPoint to = middle + by;
        QMouseEvent press(QEvent::MouseButtonPress, middle, plot->mapToGlobal(middle),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, to, plot->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, to, plot->mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(plot, &press);
        QApplication::sendEvent(plot, &move);
        QApplication::sendEvent(plot, &release);
    };
    // Both ranges are taken after the zoom; they are what the drags below are compared with.
    const QCPRange zoomed = plot->xAxis->range();
    const QCPRange values = plot->yAxis->range();
    // Straight down: neither the time nor the temperature range may move, yet the drag alone
    // already unticks the follow box.
    drag(QPoint(0, 60));
    QCOMPARE(plot->xAxis->range(), zoomed);
    QCOMPARE(plot->yAxis->range(), values);
    QVERIFY(!follow->isChecked());

    drag(QPoint(100, 0));
    // Dragging to the right brings earlier times into view, so the lower end decreases.
    QVERIFY(plot->xAxis->range().lower < zoomed.lower);
    // A pan keeps the width of the range. The comparison is fuzzy because both ends are
    // recalculated in floating point.
    QVERIFY(qFuzzyCompare(plot->xAxis->range().size(), zoomed.size()));
}

void TestTrendWindow::atMostSixteenCurves()
{
    WindowFixture w;
    QVERIFY(w.started);
    Clocked c(w);
    app::TrendWindow *trend = w.window->trendWindow();
    // Twenty sensors on a channel are four more than the window draws at once.
    QList<quint16> raw;
    for (int k = 0; k < 20; ++k)
        raw << quint16(2000 + k);
    c.take(channelRead(1, raw));
    c.take(channelRead(2, raw));
    auto *note = kit::control<QLabel>(trend, QStringLiteral("lblTrendNote"));
    trend->redrawNow();
    // Of channel 1's twenty series just sixteen are drawn from the start, and there is no note, as
    // the user has not asked for more.
    QCOMPARE(trend->plot()->graphCount(), 16);
    QVERIFY(note->isHidden());

    auto *tree = kit::control<QTreeWidget>(trend, QStringLiteral("lstTrendSeries"));
    // Ticking the channel ticks all its sensors, so far more than sixteen are now asked for.
    tree->topLevelItem(0)->child(1)->setCheckState(0, Qt::Checked);
    trend->redrawNow();
    QCOMPARE(trend->plot()->graphCount(), 16);
    QVERIFY(!note->isHidden());
    QVERIFY(note->text().contains(QStringLiteral("最多同时画出16条")));
    // The first ones ticked stay drawn, in their colours.
    QVERIFY(trend->curveColour(SeriesKey{1, 1, 1}).isValid());
    // A series that is not drawn has no valid colour, which is how the test tells which ones were
    // left out.
    QVERIFY(!trend->curveColour(SeriesKey{1, 2, 1}).isValid());

    // Channel 1 let go: the first 16 of channel 2's 20 are drawn, and the note stays.
    tree->topLevelItem(0)->child(0)->setCheckState(0, Qt::Unchecked);
    // Channel 1's curves are gone, so places are free for channel 2. All twenty of its sensors are
    // ticked, which is the number the note gives, and sensors 1 to 16 are drawn.
    trend->redrawNow();
    QCOMPARE(trend->plot()->graphCount(), 16);
    QVERIFY(note->text().startsWith(QStringLiteral("已勾选20条")));
    QVERIFY(trend->curveColour(SeriesKey{1, 2, 16}).isValid());
    QVERIFY(!trend->curveColour(SeriesKey{1, 2, 17}).isValid());
    // Children count from zero: items 19 to 16 are sensors 20 to 17. Without them exactly sixteen
    // are ticked, which is the limit and not above it, so the note goes.
    tree->topLevelItem(0)->child(1)->child(19)->setCheckState(0, Qt::Unchecked);
    tree->topLevelItem(0)->child(1)->child(18)->setCheckState(0, Qt::Unchecked);
    tree->topLevelItem(0)->child(1)->child(17)->setCheckState(0, Qt::Unchecked);
    tree->topLevelItem(0)->child(1)->child(16)->setCheckState(0, Qt::Unchecked);
    trend->redrawNow();
    QVERIFY(note->isHidden());
    QCOMPARE(trend->plot()->graphCount(), 16);
}

void TestTrendWindow::refusesAForeignFile()
{
    WindowFixture w;
    QVERIFY(w.started);
    QVERIFY(w.dir.write(QStringLiteral("other.csv"), "Zeit;Wert\r\n"));
    app::TrendWindow *trend = w.window->trendWindow();
    // The first line is not the log's header, so the file is refused as a whole and openFiles()
    // returns false. That differs from a log with some bad rows, which opens with a note.
    QVERIFY(!trend->openFiles({w.dir.file(QStringLiteral("other.csv"))}));
    // One message, and it names the file, which matters when several were chosen.
    QCOMPARE(w.prompt.calls.size(), 1);
    QVERIFY2(w.prompt.calls[0].text.contains(QDir::toNativeSeparators(w.dir.file(QStringLiteral("other.csv")))),
             qPrintable(w.prompt.calls[0].text));
}

void TestTrendWindow::hostileFilesOpenBounded_data()
{
    using testsupport::HostileLog;
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("series");
    QTest::addColumn<QString>("note"); // what the file note says, empty for no note
    // Sensor numbers start at 0, so there is one more of them than the highest number.
    constexpr int Sensors = acquisition::HighestSensor + 1;
    // One line for each possible sensor is accepted and makes a series; the remaining 65536 -
    // Sensors lines are counted in the note as skipped.
    QTest::newRow("scattered-sensors") << int(HostileLog::ScatteredSensors) << 65536 << Sensors
                                       << QStringLiteral("readings-2026-12-31.csv 中有 %1 行不是温度数据，已跳过。")
                                              .arg(65536 - Sensors);
    QTest::newRow("top-sensor-everywhere") << int(HostileLog::TopSensorEverywhere) << 65536 << 0
                                           << QStringLiteral("readings-2026-12-31.csv 中有 65536 行不是温度数据，已跳过。");
    // Each line asks for a series of its own and the window stops at 4096: 50000 - 4096 = 45904
    // are left out.
    QTest::newRow("many-series") << int(HostileLog::ManySeries) << 50000 << 4096
                                 << QStringLiteral("曲线超过4096条：另有45904条未载入。");
    // The note is only compared from its beginning, so this row can leave the number of skipped
    // lines open.
    QTest::newRow("garbage") << int(HostileLog::Garbage) << 100000 << 0 << QStringLiteral("readings-2026-12-31.csv 中有 ");
}

// Logs that ask for more than any module brings open with what the window can hold, and say
// what they left out.
void TestTrendWindow::hostileFilesOpenBounded()
{
    QFETCH(int, kind);
    QFETCH(int, lines);
    QFETCH(int, series);
    QFETCH(QString, note);
    WindowFixture w;
    QVERIFY(w.started);
    const QString path = w.dir.file(QStringLiteral("readings-2026-12-31.csv"));
    QDir().mkpath(w.dir.path());
    QVERIFY(!testsupport::writeHostileLog(path, testsupport::HostileLog(kind), lines).path.isEmpty());
    app::TrendWindow *trend = w.window->trendWindow();
    trend->show();
    // Even a file without a single usable row opens successfully; the note, not a message box,
    // tells what was skipped.
    QVERIFY(trend->openFiles({path}));
    trend->redrawNow();
    QCOMPARE(int(trend->store().series().size()), series);

    auto *tree = kit::control<QTreeWidget>(trend, QStringLiteral("lstTrendSeries"));
    int leaves = 0;
    // The iterator also stops at top-level items that have no children. Those are not series, so
    // only items with a parent are counted.
    for (QTreeWidgetItemIterator it(tree, QTreeWidgetItemIterator::NoChildren); *it; ++it)
        leaves += (*it)->parent() != nullptr;
    QCOMPARE(leaves, series);
    // A cell for each series only, however its sensors and channels are spread.
    auto *latest = kit::control<QTableWidget>(trend, QStringLiteral("lstTrendLatest"));
    QVERIFY(latest->columnCount() <= acquisition::HighestSensor + 1);
    // item() returns null for a cell that was never filled. Counting the filled ones shows that
    // the table does not create an item for every combination of row and column.
    int cells = 0;
    for (int r = 0; r < latest->rowCount(); ++r) {
        for (int c = 0; c < latest->columnCount(); ++c)
            cells += latest->item(r, c) != nullptr;
    }
    QCOMPARE(cells, series);
    QVERIFY(trend->plot()->graphCount() <= app::TrendWindow::MostCurves);

    auto *fileNote = kit::control<QLabel>(trend, QStringLiteral("lblTrendFileNote"));
    QVERIFY(!fileNote->isHidden());
    QVERIFY2(fileNote->text().startsWith(note), qPrintable(fileNote->text()));
    QVERIFY(w.prompt.calls.isEmpty());

    // A good file after it: no note.
    QVERIFY(w.dir.write(QStringLiteral("good.csv"), QByteArray(acquisition::Utf8Bom) + acquisition::LogHeader
                                                        + "\r\n2026-12-31T10:00:00.000+08:00,1,1,1,2500,25.00\r\n"));
    // Opening a file starts the note afresh: what was skipped in the last one must not be reported
    // for this one.
    QVERIFY(trend->openFiles({w.dir.file(QStringLiteral("good.csv"))}));
    QVERIFY(fileNote->isHidden());
}

// One reading is one point: drawn as a mark, where a line would have nothing to join.
void TestTrendWindow::singleReadingIsMarked()
{
    WindowFixture w;
    QVERIFY(w.started);
    Clocked c(w);
    app::TrendWindow *trend = w.window->trendWindow();
    trend->show();
    c.take(channelRead(1, {2500}));
    trend->redrawNow();
    QCOMPARE(trend->plot()->graphCount(), 1);
    QCOMPARE(trend->plot()->graph(0)->data()->size(), 1);
    // A line needs two points, so without a scatter shape this curve would be invisible.
    QVERIFY(trend->plot()->graph(0)->scatterStyle().shape() != QCPScatterStyle::ssNone);
    const QString picture = w.dir.file(QStringLiteral("one.png"));
    QVERIFY(trend->exportPng(picture));
    const int marked = exactPixels(QImage(picture), trend->curveColour(SeriesKey{1, 1, 1}));
    // The mark must appear in the exported picture as well; a few pixels of the exact colour are
    // enough, since its edges may be blended.
    QVERIFY2(marked >= 8, qPrintable(QString::number(marked)));
}

// ---- against qt6400-sim ----

namespace {

QStringList steadySim(const QStringList &more = {})
{
    // Without drift the pinned values stay the same from read to read, so boxes, table and log can
    // be compared with fixed text. Each pin is given as channel:sensor.
    return QStringList{"--drift", "0", "--reading", "7:1=12.34", "--reading", "10:2=-2.00",
                       "--reading", "1:4=absent"}
           + more;
}

void setRequest(const WindowFixture &w, const QString &count)
{
    // Address 1, function 4, from sensor 1 on; count is the number of registers read from each
    // channel.
    w.box(QStringLiteral("txtStationID"))->setText(QStringLiteral("1"));
    w.box(QStringLiteral("txtFunID"))->setText(QStringLiteral("4"));
    w.box(QStringLiteral("txtStartID"))->setText(QStringLiteral("1"));
    w.box(QStringLiteral("txtDataLength"))->setText(count);
}

// k counts from zero while sensors count from one: box k belongs to sensor k + 1 of channel group.
QString boxText(const WindowFixture &w, int group, int k)
{
    return w.box(kit::indexedName(QStringLiteral("txtValue%1").arg(group), k))->text();
}

} // namespace

// One row per register of every channel, with the values the boxes show for channels 1 to 6
// (an absent sensor empty, where its box shows 0.00) and the pinned ones of channels 7 and 10;
// the trend window shows channels 7 to 10 too.
void TestTrendWindow::tenChannelReadLogged()
{
    WindowFixture w(steadySim());
    QVERIFY(w.started);
    Clocked c(w);
    setRequest(w, QStringLiteral("16"));
    action(w, "actLogReadings")->trigger();
    // Fetched before the read is started, so that it takes in all ten channels.
    app::TrendWindow *trend = w.window->trendWindow();
    w.button(QStringLiteral("cmdOnceDo1"))->click();

    QTRY_COMPARE(rows(logOf(w, c.now.date())), 10 * 16);
    const QByteArray log = logOf(w, c.now.date());
    // The first piece is the header and the last one, behind the final line feed, is empty; mid()
    // leaves the 160 rows between them.
    const QList<QByteArray> lines = log.split('\n').mid(1, 160);
    for (const QByteArray &line : lines) {
        // Splitting at the line feed leaves a carriage return at the end of each line; trimmed()
        // removes it from the last field.
        const QList<QByteArray> f = line.trimmed().split(',');
        QCOMPARE(f.size(), 6);
        QCOMPARE(f[0], QByteArray("2026-12-31T23:59:58.000+08:00"));
        QCOMPARE(f[1], QByteArray("1"));
        const int channel = f[2].toInt();
        const int sensor = f[3].toInt();
        // The window has boxes for channels 1 to 6 only; channels 7 and 10 are checked by their
        // pinned values below.
        if (channel <= 6) {
            const QString shown = boxText(w, channel, sensor - 1);
            QCOMPARE(QString::fromLatin1(f[5]), f[4] == "65535" ? QString() : shown);
        }
    }
    QVERIFY(lines.contains("2026-12-31T23:59:58.000+08:00,1,1,4,65535,\r"));
    QVERIFY(lines.contains("2026-12-31T23:59:58.000+08:00,1,7,1,1234,12.34\r"));
    // -2.00 is -200 hundredths, which as an unsigned 16-bit number is 65536 - 200 = 65336.
    QVERIFY(lines.contains("2026-12-31T23:59:58.000+08:00,1,10,2,65336,-2.00\r"));

    auto *latest = kit::control<QTableWidget>(trend, QStringLiteral("lstTrendLatest"));
    QCOMPARE(latest->rowCount(), 10);
    QCOMPARE(latest->columnCount(), 16);
    QCOMPARE(latest->item(6, 0)->text(), QStringLiteral("12.34"));
    QCOMPARE(latest->item(9, 1)->text(), QStringLiteral("-2.00"));
    QCOMPARE(latest->item(0, 3)->text(), QStringLiteral("—"));
    // Channels 7 to 10 have no absent sensor, so each of their cells must hold a number and not
    // the dash.
    for (int row = 6; row < 10; ++row) {
        for (int column = 0; column < 16; ++column)
            QVERIFY(latest->item(row, column)->text().contains(QLatin1Char('.')));
    }
    QVERIFY(c.failures.isEmpty());
}

// The log writes a reply's rows only once the window shows the reply: it never delays it.
void TestTrendWindow::rowsAfterTheReplyIsShown()
{
    WindowFixture w(steadySim());
    QVERIFY(w.started);
    Clocked c(w);
    setRequest(w, QStringLiteral("4"));
    w.box(QStringLiteral("txtChannel"))->setText(QStringLiteral("7"));
    action(w, "actLogReadings")->trigger();
    QList<int> rowsWhenShown;
    auto *state = w.named<QPlainTextEdit>(QStringLiteral("txtState"));
    // Notes how many rows the log has at the very moment the state box shows text, which a check
    // after the click could no longer find out.
    connect(state, &QPlainTextEdit::textChanged, this, [&] {
        if (!state->toPlainText().isEmpty())
            rowsWhenShown << rows(logOf(w, c.now.date()));
    });
    w.button(QStringLiteral("comDoOnce"))->click();
    // No waiting here: by the time the click returns the reply has been shown.
    QVERIFY(!rowsWhenShown.isEmpty());
    // -1 means that not even the header was there when the reply appeared.
    QCOMPARE(rowsWhenShown.first(), -1);
    // Written once nothing more can make the reply doubtful: at the end of its hold.
    QTRY_COMPARE(rows(logOf(w, c.now.date())), 4);
    QVERIFY(logOf(w, c.now.date()).contains(",1,7,1,1234,12.34\r\n"));
}

// A reply with a bad CRC is no reading: nothing is logged, while the boxes show the values as
// they always have.
void TestTrendWindow::badCrcLogsNothing()
{
    WindowFixture w(steadySim({"--bad-crc"}));
    QVERIFY(w.started);
    Clocked c(w);
    setRequest(w, QStringLiteral("2"));
    action(w, "actLogReadings")->trigger();
    w.button(QStringLiteral("cmdOnceDo1"))->click();
    QCOMPARE(rows(logOf(w, c.now.date())), -1);
    // The channel box has reached 10, so the bad replies did not stop the round early.
    QCOMPARE(w.box(QStringLiteral("txtChannel"))->text(), QStringLiteral("10"));
    for (int group = 1; group <= 6; ++group) {
        QVERIFY(boxText(w, group, 0).contains(QLatin1Char('.')));
        // Two registers were asked for: the first box is black like any value read, while box 2,
        // the first one beyond the request, is red.
        QCOMPARE(kit::textColor(w.box(kit::indexedName(QStringLiteral("txtValue%1").arg(group), 0))),
                 QColor(Qt::black));
        QCOMPARE(kit::textColor(w.box(kit::indexedName(QStringLiteral("txtValue%1").arg(group), 2))),
                 QColor(255, 0, 0));
    }
    QVERIFY(!w.state().isEmpty());
    QVERIFY(c.failures.isEmpty());
}

void TestTrendWindow::unwritableFolderDuringReads()
{
    WindowFixture w(steadySim());
    QVERIFY(w.started);
    // The simulator's replies are good this time; it is only the log that cannot be written,
    // because a file has the folder's name.
    QVERIFY(w.dir.write(QStringLiteral("log"), "a file where the folder should be"));
    Clocked c(w);
    setRequest(w, QStringLiteral("2"));
    action(w, "actLogReadings")->trigger();
    w.button(QStringLiteral("cmdOnceDo1"))->click();
    QTRY_COMPARE(c.failures.size(), 1);
    // The reads went on: every channel was read and shown.
    QCOMPARE(w.box(QStringLiteral("txtChannel"))->text(), QStringLiteral("10"));
    QVERIFY(boxText(w, 6, 1).contains(QLatin1Char('.')));
    // A second round with the log already switched off by the failure: it must neither try again
    // nor show another message.
    w.button(QStringLiteral("cmdOnceDo1"))->click();
    QCoreApplication::processEvents();
    QCOMPARE(c.failures.size(), 1);
    QVERIFY(!action(w, "actLogReadings")->isChecked());
}

QTEST_MAIN(TestTrendWindow)
#include "tst_trendwindow.moc"
