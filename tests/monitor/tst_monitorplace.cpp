// SPDX-License-Identifier: GPL-3.0-or-later
// monitor.set: the traffic monitor's place and size, read at its opening and written when it
// moves or changes size.
#include "monitor/monitorplace.h"
#include "programdir.h"

#include <QTest>

// Checks that a window rectangle survives the trip to and from one text line of the form
// left,top,width,height. The data-driven test feeds raw bytes straight to the parser, and an empty
// optional stands for a refused line. The other tests go through a file in a program directory of
// their own, where they check the exact bytes written, the replacement of an old line and the
// failure results.
Q_DECLARE_METATYPE(std::optional<QRect>)

class TestMonitorPlace : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void roundTrip();
    void missingOrUnwritableFile();
};

void TestMonitorPlace::parse_data()
{
    QTest::addColumn<QByteArray>("content");
    // The optional type can be a test column because it is declared as a metatype above.
    QTest::addColumn<std::optional<QRect>>("expected");
    using P = std::optional<QRect>;
    QTest::newRow("100,80,900,480 CR LF") << QByteArray("100,80,900,480\r\n") << P(QRect(100, 80, 900, 480));
    QTest::newRow("LF alone") << QByteArray("100,80,900,480\n") << P(QRect(100, 80, 900, 480));
    QTest::newRow("no line end") << QByteArray("100,80,900,480") << P(QRect(100, 80, 900, 480));
    QTest::newRow("blanks around fields") << QByteArray(" 1 , 2 ,3, 4 \r\n") << P(QRect(1, 2, 3, 4));
    // A position may be negative, as on a screen left of or above the first one; only width and
    // height must be positive.
    QTest::newRow("left of the first screen") << QByteArray("-1200,-10,640,400\r\n")
                                              << P(QRect(-1200, -10, 640, 400));
    QTest::newRow("later lines ignored") << QByteArray("1,2,3,4\r\njunk\r\n") << P(QRect(1, 2, 3, 4));
    QTest::newRow("empty") << QByteArray() << P();
    QTest::newRow("three fields") << QByteArray("1,2,3\r\n") << P();
    QTest::newRow("five fields") << QByteArray("1,2,3,4,5\r\n") << P();
    QTest::newRow("not a number") << QByteArray("1,2,x,4\r\n") << P();
    // A fraction refuses the whole line; 3.5 is not cut down to 3.
    QTest::newRow("fraction") << QByteArray("1,2,3.5,4\r\n") << P();
    QTest::newRow("width 0") << QByteArray("1,2,0,4\r\n") << P();
    QTest::newRow("negative height") << QByteArray("1,2,3,-4\r\n") << P();
    // 3000000 fits an int, so this row needs a range check and not just a failed conversion.
    QTest::newRow("beyond any screen") << QByteArray("1,2,3000000,4\r\n") << P();
    // Only the first line counts: the valid second line is not searched for.
    QTest::newRow("blank first line") << QByteArray("\r\n1,2,3,4\r\n") << P();
}

void TestMonitorPlace::parse()
{
    QFETCH(QByteArray, content);
    QFETCH(std::optional<QRect>, expected);
    QCOMPARE(app::parseWindowPlace(content), expected);
}

void TestMonitorPlace::roundTrip()
{
    testsupport::ProgramDir dir;
    const QString path = app::monitorPlaceFile(dir.path());
    QCOMPARE(path, dir.file(QStringLiteral("monitor.set")));
    QVERIFY(app::writeWindowPlace(path, QRect(-20, 35, 900, 480)));
    QCOMPARE(dir.read(QStringLiteral("monitor.set")), QByteArray("-20,35,900,480\r\n"));
    QCOMPARE(app::readWindowPlace(path), std::optional<QRect>(QRect(-20, 35, 900, 480)));
    // A second write replaces the line.
    QVERIFY(app::writeWindowPlace(path, QRect(1, 2, 3, 4)));
    // The new line has 9 bytes and the old one 16, so a file that was not truncated would show a
    // leftover tail here.
    QCOMPARE(dir.read(QStringLiteral("monitor.set")), QByteArray("1,2,3,4\r\n"));
}

void TestMonitorPlace::missingOrUnwritableFile()
{
    testsupport::ProgramDir dir;
    QCOMPARE(app::readWindowPlace(dir.file(QStringLiteral("monitor.set"))), std::nullopt);
    // With the name blocked, a write must report false and a read must give no place, just as for
    // a missing file.
    QVERIFY(dir.blockWith(QStringLiteral("monitor.set")));
    QVERIFY(!app::writeWindowPlace(dir.file(QStringLiteral("monitor.set")), QRect(1, 2, 3, 4)));
    QCOMPARE(app::readWindowPlace(dir.file(QStringLiteral("monitor.set"))), std::nullopt);
}

QTEST_GUILESS_MAIN(TestMonitorPlace)
#include "tst_monitorplace.moc"
