// SPDX-License-Identifier: GPL-3.0-or-later
// comm.set and ports.set as files on disk.
#include "files/commsettings.h"
#include "wire/portmap.h"
#include "programdir.h"

#include <QFileInfo>
#include <QTest>

using testsupport::ProgramDir;

using PortMap = QMap<int, QString>;
// Checks how a port and baud pair and a map from port numbers to device paths are read from text
// and saved to disk. Qt Test runs each test function once per row of the function of the same name
// ending in _data, and the map type is registered here so that it can be a column of such a row.
// Expected files are compared byte for byte, so line ends and blanks count. Tests that touch the
// disk create their own ProgramDir, so no file carries over from one row to the next.
Q_DECLARE_METATYPE(PortMap)

class TestCommSettings : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("4,19200") << 4 << 19200 << QByteArray("4,19200\r\n");
        QTest::newRow("3,9600") << 3 << 9600 << QByteArray("3,9600\r\n");
        QTest::newRow("negative port") << -1 << 9600 << QByteArray("-1,9600\r\n");
        // Both fields are signed 16-bit, and these values are the extremes that still fit. The
        // baud of -32768 shows that the round trip applies no check for a sensible rate.
        QTest::newRow("16-bit limits") << 32767 << -32768 << QByteArray("32767,-32768\r\n");
    }
    void roundTrip()
    {
        QFETCH(int, port);
        QFETCH(int, baud);
        QFETCH(QByteArray, file);
        ProgramDir dir;
        const QString path = dir.file(QStringLiteral("comm.set"));
        // The old content is longer than any row's result, so a write that failed to truncate
        // would leave a tail behind and the byte comparison would fail.
        dir.write(QStringLiteral("comm.set"), "old content that is longer than the new one\r\n");
        QVERIFY(rtu::writeCommSettings(path, {qint16(port), qint16(baud)}));
        QCOMPARE(dir.read(QStringLiteral("comm.set")), file);
        const auto back = rtu::readCommSettings(path);
        // QVERIFY leaves the function on failure, so an empty result is never dereferenced below.
        QVERIFY(back);
        QCOMPARE(int(back->PortNumber), port);
        QCOMPARE(int(back->BaudRate), baud);
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("baud");
        QTest::newRow("as written") << QByteArray("4,19200\r\n") << 4 << 19200;
        QTest::newRow("no line end") << QByteArray("4,9600") << 4 << 9600;
        QTest::newRow("LF only") << QByteArray("2,9600\n") << 2 << 9600;
        QTest::newRow("blanks around fields") << QByteArray("  4 ,\t19200  \r\n") << 4 << 19200;
        // A line end separates fields just as a comma does: 4, CR LF, 19200 reads as port 4 at
        // 19200.
        QTest::newRow("line end between fields") << QByteArray("4\r\n19200\r\n") << 4 << 19200;
        // The rate is not held against a list: 4800 comes back as it stands.
        QTest::newRow("rate not offered") << QByteArray("3,4800\r\n") << 3 << 4800;
        QTest::newRow("a third field is not read") << QByteArray("5,9600,1\r\n") << 5 << 9600;
    }
    void reading()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, port);
        QFETCH(int, baud);
        const auto settings = rtu::parseCommSettings(content);
        QVERIFY(settings);
        QCOMPARE(int(settings->PortNumber), port);
        QCOMPARE(int(settings->BaudRate), baud);
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("4") << QByteArray("4");
        QTest::newRow("4 and line end") << QByteArray("4\r\n");
        QTest::newRow("4,") << QByteArray("4,\r\n");
        QTest::newRow("4,abc") << QByteArray("4,abc\r\n");
        // 40000 is above the 16-bit maximum of 32767. It must be refused, not wrapped to -25536.
        QTest::newRow("40000,9600") << QByteArray("40000,9600\r\n");
        QTest::newRow("4,40000") << QByteArray("4,40000\r\n");
        QTest::newRow("blanks only") << QByteArray("   \r\n");
        // A blank field is a failure and does not count as 0.
        QTest::newRow("blank port") << QByteArray(" ,9600\r\n");
        QTest::newRow("fraction") << QByteArray("4.5,9600\r\n");
        QTest::newRow("sign alone") << QByteArray("-,9600\r\n");
        // Blanks are dropped around a field but not within it, so this is neither 12 nor 1.
        QTest::newRow("digits with a blank inside") << QByteArray("1 2,9600\r\n");
    }
    void failures()
    {
        QFETCH(QByteArray, content);
        // The parser and the file reader must both refuse the same bytes.
        QVERIFY(!rtu::parseCommSettings(content));
        ProgramDir dir;
        dir.write(QStringLiteral("comm.set"), content);
        QVERIFY(!rtu::readCommSettings(dir.file(QStringLiteral("comm.set"))));
    }

    void missingOrUnreadableFile()
    {
        ProgramDir dir;
        QVERIFY(!rtu::readCommSettings(dir.file(QStringLiteral("comm.set"))));
        // With its name taken by a folder, the path exists but cannot be read as a file. The
        // result must be the same as for a missing file.
        QVERIFY(dir.blockWith(QStringLiteral("comm.set")));
        QVERIFY(!rtu::readCommSettings(dir.file(QStringLiteral("comm.set"))));
    }

    void unwritableFileIsReported()
    {
        ProgramDir dir;
        QVERIFY(dir.blockWith(QStringLiteral("comm.set")));
        QVERIFY(!rtu::writeCommSettings(dir.file(QStringLiteral("comm.set")), {4, 19200}));
        // The failed save must leave the folder standing, not put a file in its place.
        QVERIFY(QFileInfo(dir.file(QStringLiteral("comm.set"))).isDir());
        // Missing parent folders make the save fail.
        QVERIFY(!rtu::writeCommSettings(dir.file(QStringLiteral("no/such/folder/comm.set")), {4, 19200}));
    }

    void portMap_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<PortMap>("map");
        QTest::newRow("CR LF and LF lines")
            << QByteArray("1,/dev/ttyUSB0\r\n2,/dev/ttyACM0\n")
            << PortMap{{1, "/dev/ttyUSB0"}, {2, "/dev/ttyACM0"}};
        QTest::newRow("blanks around fields")
            << QByteArray("  3 ,  /dev/serial/by-id/usb-FTDI_FT232R-if00-port0  \r\n")
            << PortMap{{3, "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"}};
        // A repeated port is no error: port 4 ends up with /dev/ttyUSB1.
        QTest::newRow("later line wins")
            << QByteArray("4,/dev/ttyUSB0\r\n4,/dev/ttyUSB1\r\n") << PortMap{{4, "/dev/ttyUSB1"}};
        // The range includes both ends. Ports 0, 26 and -1 are dropped without spoiling the lines
        // between them.
        QTest::newRow("port numbers 1 and 25 only")
            << QByteArray("0,/dev/ttyUSB0\n1,/dev/a\n25,/dev/b\n26,/dev/c\n-1,/dev/d\n")
            << PortMap{{1, "/dev/a"}, {25, "/dev/b"}};
        // Each bad line is passed over on its own: no comma, no number, no path, or a path that
        // does not start with a slash. Port 8 after them is still read.
        QTest::newRow("malformed lines skipped")
            << QByteArray("# adapters\n\nx,/dev/ttyUSB0\n5\n6,\n7,relative/tty\n8,/dev/ok\n")
            << PortMap{{8, "/dev/ok"}};
        QTest::newRow("empty") << QByteArray() << PortMap{};
    }
    void portMap()
    {
        QFETCH(QByteArray, content);
        QFETCH(PortMap, map);
        QCOMPARE(rtu::parsePortMap(content), map);
        ProgramDir dir;
        dir.write(QStringLiteral("ports.set"), content);
        QCOMPARE(rtu::readPortMap(dir.file(QStringLiteral("ports.set"))), map);
    }

    void assignKeepsTheOtherLines_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("after");
        // Must stay equal to the device in assignKeepsTheOtherLines(), which passes its own copy
        // to assignPort.
        const QByteArray dev = "/dev/serial/by-id/usb-FTDI_A1-if00-port0";
        // With no existing line end to follow, the new line gets CR LF.
        QTest::newRow("no file yet") << QByteArray() << 3 << QByteArray("3," + dev + "\r\n");
        QTest::newRow("new port added at the end, CR LF kept")
            << QByteArray("# bench\r\n1,/dev/ttyUSB0\r\n") << 3
            << QByteArray("# bench\r\n1,/dev/ttyUSB0\r\n3," + dev + "\r\n");
        QTest::newRow("LF file gets LF")
            << QByteArray("1,/dev/ttyUSB0\n") << 2 << QByteArray("1,/dev/ttyUSB0\n2," + dev + "\n");
        // The open last line must be closed first, or the new entry would run on as /dev/ttyUSB02.
        // The file shows no line end to copy, so both get CR LF.
        QTest::newRow("last line without its end")
            << QByteArray("1,/dev/ttyUSB0") << 2 << QByteArray("1,/dev/ttyUSB0\r\n2," + dev + "\r\n");
        // The port's line is written anew as a whole, so the blanks around its fields go, while
        // its position and the neighbouring lines stay.
        QTest::newRow("line of the port replaced in place")
            << QByteArray("1,/dev/ttyUSB0\r\n  3 , /dev/ttyUSB1 \r\n5,/dev/ttyACM0\r\n") << 3
            << QByteArray("1,/dev/ttyUSB0\r\n3," + dev + "\r\n5,/dev/ttyACM0\r\n");
        // Reading lets the later line win, so that is the one to change. Replacing the first would
        // leave port 3 on /dev/ttyUSB1.
        QTest::newRow("the winning line of two is replaced")
            << QByteArray("3,/dev/ttyUSB0\n3,/dev/ttyUSB1\n") << 3
            << QByteArray("3,/dev/ttyUSB0\n3," + dev + "\n");
        // The line with a relative path does not count as an entry for port 3, so it is kept and
        // the new one goes to the end.
        QTest::newRow("malformed lines and blanks stay")
            << QByteArray("\r\nx,/dev/a\r\n3,relative\r\n26,/dev/b\r\n") << 3
            << QByteArray("\r\nx,/dev/a\r\n3,relative\r\n26,/dev/b\r\n3," + dev + "\r\n");
        // A last line replaced in place stays without a line end, unlike an added one.
        QTest::newRow("port 25 in place, no end")
            << QByteArray("1,/dev/a\r\n25,/dev/b") << 25 << QByteArray("1,/dev/a\r\n25," + dev);
    }
    void assignKeepsTheOtherLines()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, port);
        QFETCH(QByteArray, after);
        const QString dev = QStringLiteral("/dev/serial/by-id/usb-FTDI_A1-if00-port0");
        ProgramDir dir;
        // An empty start means that no file is written, so that row also covers creating it.
        if (!before.isEmpty())
            dir.write(QStringLiteral("ports.set"), before);
        QVERIFY(rtu::assignPort(dir.file(QStringLiteral("ports.set")), port, dev));
        QCOMPARE(dir.read(QStringLiteral("ports.set")), after);
        // Beyond the bytes, the map read back must be the old one with only this port changed or
        // added.
        PortMap expected = rtu::parsePortMap(before);
        expected.insert(port, dev);
        QCOMPARE(rtu::readPortMap(dir.file(QStringLiteral("ports.set"))), expected);
    }

    void assignRefusals_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("device");
        QTest::newRow("port 0") << 0 << QStringLiteral("/dev/ttyUSB0");
        QTest::newRow("port 26") << 26 << QStringLiteral("/dev/ttyUSB0");
        QTest::newRow("relative path") << 1 << QStringLiteral("ttyUSB0");
        // Reading strips blanks around the path, so this one could not come back as given.
        QTest::newRow("blank after the path") << 1 << QStringLiteral("/dev/ttyUSB0 ");
        // Written as it is, this would add a second line that maps port 2.
        QTest::newRow("line break inside") << 1 << QStringLiteral("/dev/tty\n2,/dev/x");
        QTest::newRow("empty") << 1 << QString();
    }
    void assignRefusals()
    {
        QFETCH(int, port);
        QFETCH(QString, device);
        ProgramDir dir;
        dir.write(QStringLiteral("ports.set"), "1,/dev/ttyS0\r\n");
        QVERIFY(!rtu::assignPort(dir.file(QStringLiteral("ports.set")), port, device));
        // A refusal must leave the file's bytes alone. Port 1 already has an entry, so a wrongly
        // accepted row for it would show.
        QCOMPARE(dir.read(QStringLiteral("ports.set")), QByteArray("1,/dev/ttyS0\r\n"));
    }

    void assignToAnUnwritablePlace()
    {
        ProgramDir dir;
        QVERIFY(dir.blockWith(QStringLiteral("ports.set")));
        QVERIFY(!rtu::assignPort(dir.file(QStringLiteral("ports.set")), 1, QStringLiteral("/dev/ttyUSB0")));
        QVERIFY(!rtu::assignPort(dir.file(QStringLiteral("no/folder/ports.set")), 1, QStringLiteral("/dev/ttyUSB0")));
    }

    void deviceForPort()
    {
        const PortMap map{{2, "/dev/ttyUSB0"}};
        QCOMPARE(rtu::deviceForPort(2, map), QStringLiteral("/dev/ttyUSB0"));
        // A port without an entry falls back to /dev/ttyS with a number one lower: port 1 gives
        // ttyS0 and port 4 gives ttyS3.
        QCOMPARE(rtu::deviceForPort(1, map), QStringLiteral("/dev/ttyS0"));
        QCOMPARE(rtu::deviceForPort(4, {}), QStringLiteral("/dev/ttyS3"));
        ProgramDir dir;
        // A missing file reads as an empty map, which leaves the ports on that fallback.
        QVERIFY(rtu::readPortMap(dir.file(QStringLiteral("ports.set"))).isEmpty());
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCommSettings)
#include "tst_commsettings.moc"
