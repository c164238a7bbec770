// SPDX-License-Identifier: GPL-3.0-or-later
// What a technician does with two modules (two qt6400-sim): read the serial numbers of the
// first, save them, import the file and write them into the second, then read one in by hand.

#include "serials/serialspanel.h"
#include "windowfixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using testsupport::WindowFixture;

namespace {

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList simArgs(const QString &serials, int seed)
{
    return {QStringLiteral("--serials"), serials, QStringLiteral("--channels"), QStringLiteral("1"),
            QStringLiteral("--seed"), QString::number(seed)};
}

QString plain(const WindowFixture &w, const QString &name)
{
    return w.named<QPlainTextEdit>(name)->toPlainText().remove(QLatin1Char('\r'));
}

} // namespace

class TestSerialsRoundTrip : public QObject {
    Q_OBJECT
private slots:
    void readSaveImportWrite();
    void readInShowsTheAttachedSensor();
    void writeReplyInPiecesIsNotDone();
};

void TestSerialsRoundTrip::readSaveImportWrite()
{
    QTemporaryDir tables;
    const QString first = tables.filePath(QStringLiteral("first.txt"));
    const QString second = tables.filePath(QStringLiteral("second.txt"));
    WindowFixture a(simArgs(first, 1));
    WindowFixture b(simArgs(second, 2));
    QVERIFY2(a.started && b.started, qPrintable(a.sim.errorOutput() + b.sim.errorOutput()));
    QVERIFY(fileContent(first) != fileContent(second));

    // Read the 16 positions of channel 1 of the first module.
    a.button(QStringLiteral("cmdReadSensorID"))->click();
    QTRY_COMPARE(plain(a, QStringLiteral("txtSn")).count(QLatin1Char('\n')), 16);

    // Save them.
    const QString saved = a.dir.file(QStringLiteral("module1"));
    a.dialog->nextFileName = saved;
    a.button(QStringLiteral("cmdSaveSn"))->click();
    QVERIFY(QFile::exists(saved + QStringLiteral(".txt")));

    // Import the file on the second module's window and write position 1, then walk the rest.
    b.dialog->nextFileName = saved + QStringLiteral(".txt");
    b.button(QStringLiteral("cmdOpenFile"))->click();
    QVERIFY2(b.prompt.calls.isEmpty(), qPrintable(b.prompt.texts().join(QLatin1Char('\n'))));
    QCOMPARE(plain(b, QStringLiteral("txtSn")).count(QLatin1Char('\n')), 17);
    b.button(QStringLiteral("cmdFirst"))->click();
    QTRY_VERIFY(b.box(QStringLiteral("txtInSN"))->text().startsWith(QStringLiteral("成功写入01#")));
    b.box(QStringLiteral("txtTimer5"))->setText(QStringLiteral("100"));
    b.button(QStringLiteral("cmdWriteAllSn"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(b.prompt.texts(), QStringList{QStringLiteral("操作结束")}, 20000);
    QCOMPARE(b.box(QStringLiteral("txtObjSensorid"))->text(), QStringLiteral("17"));
    QTRY_VERIFY(b.box(QStringLiteral("txtInSN"))->text().startsWith(QStringLiteral("成功写入16#")));

    // The second module now holds what the first one holds.
    QTRY_COMPARE(fileContent(second), fileContent(first));
}

void TestSerialsRoundTrip::readInShowsTheAttachedSensor()
{
    WindowFixture w({QStringLiteral("--attach"), QStringLiteral("28 FF 12 34 56 78 9A BC")});
    QVERIFY(w.started);
    w.button(QStringLiteral("cmdAutoInput"))->click();
    QTRY_COMPARE(plain(w, QStringLiteral("txtSn")),
                 QStringLiteral("写入成功,序列号为： 28 FF 12 34 56 78 9A BC"));
    QCOMPARE(w.box(QStringLiteral("txtSensorReadID"))->text(), QStringLiteral("2"));
}

void TestSerialsRoundTrip::writeReplyInPiecesIsNotDone()
{
    // The write waits for 13 bytes but takes 14: a reply that trickles in is taken as empty at
    // its 13th byte, and the module's acknowledgement is never seen.
    WindowFixture w({QStringLiteral("--split"), QStringLiteral("14"), QStringLiteral("--gap"),
                     QStringLiteral("15"), QStringLiteral("--fault-kind"), QStringLiteral("write")});
    QVERIFY(w.started);
    w.box(QStringLiteral("txtObjSensorid"))->setText(QStringLiteral("3"));
    w.button(QStringLiteral("cmdWriteNext"))->click();
    QCOMPARE(w.prompt.texts(), QStringList{QStringLiteral("请按正确的格式，先导入正确的传感器序列号")});
    QVERIFY(w.window->findChild<serials::SerialsPanel *>()->WriteSensorSerial());
    QTRY_COMPARE(w.box(QStringLiteral("txtInSN"))->text(), QStringLiteral("写入4 #序列号失败或序列号不正确"));
    QVERIFY(w.state().isEmpty());
}

QTEST_MAIN(TestSerialsRoundTrip)
#include "tst_serialsroundtrip.moc"
