// SPDX-License-Identifier: GPL-3.0-or-later
// The checked save and append over real files: a temporary folder, and a small tmpfs filled up
// so that the disk is really full.
#include "files/savefile.h"
#include "programdir.h"
#include "smalltmpfs.h"

#include <QDir>
#include <QFile>
#include <QTest>

using testsupport::ProgramDir;
using testsupport::SmallTmpfs;

namespace {

// Checks that a whole-file save and an append either take full effect or leave the old file as it
// was, with false and a non-empty message on failure. The tests work in a folder or small disk of
// their own, call rtu::saveWhole or rtu::appendWhole, and read the result back through plain QFile
// helpers that do not use the code under test. On the full disk the order matters: the old file is
// written first, the disk is filled next, and the tested call comes last. Without a mounted tmpfs
// those tests are skipped, not failed.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile buffers its writes, so a write may be accepted and fail only when it reaches the disk;
    // the flush brings that error into the result.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

QByteArray readFile(const QString &path)
{
    // The marker text keeps a file that cannot be opened apart from an empty one in the
    // comparisons.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QString &folder)
{
    // Hidden files are listed too, so that leftovers with a leading dot show up; sorting by name
    // gives the fixed lists something stable to compare with.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestSaveFile : public QObject {
    Q_OBJECT
private slots:
    void writesOnRoomyDisk()
    {
        ProgramDir dir;
        const QString path = dir.file(QStringLiteral("comm.set"));
        QString error;
        QVERIFY(rtu::saveWhole(path, "1,19200\r\n", &error));
        // One byte shorter than the first save (8 against 9), so old bytes left behind the new
        // ones would show in the comparison.
        QVERIFY(rtu::saveWhole(path, "3,9600\r\n", &error));
        QCOMPARE(readFile(path), QByteArray("3,9600\r\n"));

        const QString log = dir.file(QStringLiteral("startlogin.set"));
        QVERIFY(rtu::appendWhole(log, "\"\",\"\"\r\n", &error));
        QVERIFY(rtu::appendWhole(log, "\"a\",\"b\"\r\n", &error));
        QCOMPARE(readFile(log), QByteArray("\"\",\"\"\r\n\"a\",\"b\"\r\n"));
        QCOMPARE(entries(dir.path()), QStringList({QStringLiteral("comm.set"), QStringLiteral("startlogin.set")}));
    }

    void refusesWhatCannotBeAFile()
    {
        ProgramDir dir;
        QVERIFY(dir.blockWith(QStringLiteral("ModSet.set")));
        QString error;
        QVERIFY(!rtu::saveWhole(dir.file(QStringLiteral("ModSet.set")), "1,1,2,2\r\n", &error));
        QVERIFY(!error.isEmpty());
        // Cleared so that the next check cannot pass on the message of the call before.
        error.clear();
        QVERIFY(!rtu::appendWhole(dir.file(QStringLiteral("ModSet.set")), "x", &error));
        QVERIFY(!error.isEmpty());
        error.clear();
        // The folder "absent" is not created here: a save must report it, not make it.
        QVERIFY(!rtu::saveWhole(dir.file(QStringLiteral("absent/comm.set")), "1,9600\r\n", &error));
        QVERIFY(!error.isEmpty());
    }

    void saveOnFullDiskKeepsOldFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("short file: the error comes at the flush") << QByteArray("2,9600\r\n");
        QTest::newRow("file beyond Qt's write buffer: the error comes at the write")
            << QByteArray(40000, 'x');
    }
    void saveOnFullDiskKeepsOldFile()
    {
        QFETCH(QByteArray, bytes);
        SmallTmpfs disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.skipReason()));
        const QString path = QDir(disk.path()).filePath(QStringLiteral("comm.set"));
        QVERIFY(writeFile(path, "1,19200\r\n"));
        QVERIFY(disk.fill());

        QString error;
        QVERIFY(!rtu::saveWhole(path, bytes, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readFile(path), QByteArray("1,19200\r\n"));
        // No temporary file is left to take the room of the next save.
        QCOMPARE(entries(disk.path()), QStringList({QStringLiteral(".filler"), QStringLiteral("comm.set")}));
    }

    void appendOnFullDiskKeepsOldLength_data()
    {
        QTest::addColumn<int>("oldSize");
        // tmpfs hands out whole 4 KiB pages: an old file of 4000 bytes has room for 96 more.
        QTest::newRow("old file fills its page: nothing fits") << 4096;
        QTest::newRow("old file leaves 96 bytes: the record half fits") << 4000;
    }
    void appendOnFullDiskKeepsOldLength()
    {
        QFETCH(int, oldSize);
        SmallTmpfs disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.skipReason()));
        const QString path = QDir(disk.path()).filePath(QStringLiteral("login.set"));
        const QByteArray old(oldSize, 'o');
        QVERIFY(writeFile(path, old));
        QVERIFY(disk.fill());

        QString error;
        // With 4000 old bytes, 96 of these 200 fit in the page and 104 do not, so the part already
        // written has to be taken off again.
        QVERIFY(!rtu::appendWhole(path, QByteArray(200, 'r'), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readFile(path), old);
    }
};

QTEST_GUILESS_MAIN(TestSaveFile)
#include "tst_savefile.moc"
