// SPDX-License-Identifier: GPL-3.0-or-later
// persist_folder's journal on real files: what lies past the mark comes back after a restart,
// in order, whatever a kill left cut short at the end; segments behind the mark go.
#include "journal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using service::Journal;

namespace {

Journal::Entry entry(const QByteArray &topic, const QByteArray &payload, int qos = 1, bool retained = true)
{
    Journal::Entry e;
    e.topic = topic;
    e.payload = payload;
    e.qos = qos;
    e.retained = retained;
    return e;
}

QStringList segments(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("journal-*.bin")}, QDir::Files, QDir::Name);
}

} // namespace

class TestJournal : public QObject {
    Q_OBJECT

private slots:
    // A kill after the third append, with the mark at the second: the second and third come
    // back as they were written, the half-written fourth not at all.
    void pastTheMarkComesBack()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("kept"));
        Journal::Place second = -1;
        {
            Journal journal(folder);
            std::vector<Journal::Entry> kept;
            QString why;
            QVERIFY2(journal.open(&kept, &why), qPrintable(why));
            QVERIFY(kept.empty());
            std::vector<Journal::Entry> written{entry("a/1", "{\"v\":1}"), entry("a/2", "{\"v\":2}", 0, false),
                                                entry("a/3", QByteArray(300, 'x'))};
            for (Journal::Entry &e : written)
                QVERIFY(journal.append(e, &why));
            second = written[1].place;
            journal.settle(second);
        }
        const QString last = QDir(folder).filePath(segments(folder).last());
        QFile file(last);
        QVERIFY(file.open(QIODevice::Append));
        file.write(QByteArray("\x01\x05\x00\x40\x00\x00\x00" "a/4", 10)); // a header and part of a topic
        file.close();

        Journal again(folder);
        std::vector<Journal::Entry> kept;
        QString why;
        QVERIFY2(again.open(&kept, &why), qPrintable(why));
        QCOMPARE(kept.size(), size_t(2));
        QCOMPARE(kept[0].topic, QByteArray("a/2"));
        QCOMPARE(kept[0].payload, QByteArray("{\"v\":2}"));
        QCOMPARE(kept[0].qos, 0);
        QCOMPARE(kept[0].retained, false);
        QCOMPARE(kept[0].place, second);
        QCOMPARE(kept[1].topic, QByteArray("a/3"));
        QCOMPARE(kept[1].payload, QByteArray(300, 'x'));
        QVERIFY(kept[1].retained);
        // What follows goes to a segment of its own, after the cut one.
        Journal::Entry next = entry("a/5", "{}");
        QVERIFY(again.append(next, &why));
        QCOMPARE(segments(folder).size(), qsizetype(2));
        // Everything gone: the older segment goes, and nothing comes back.
        again.settle(-1);
        QCOMPARE(segments(folder).size(), qsizetype(1));
    }

    void everythingSentLeavesNothing()
    {
        QTemporaryDir dir;
        {
            Journal journal(dir.path());
            std::vector<Journal::Entry> kept;
            QString why;
            QVERIFY(journal.open(&kept, &why));
            Journal::Entry e = entry("t", "p");
            QVERIFY(journal.append(e, &why));
            journal.settle(-1);
        }
        Journal again(dir.path());
        std::vector<Journal::Entry> kept;
        QString why;
        QVERIFY(again.open(&kept, &why));
        QVERIFY(kept.empty());
    }

    // A folder that cannot be made is refused with its name.
    void folderUnderAFile()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Journal journal(dir.filePath(QStringLiteral("file/kept")));
        std::vector<Journal::Entry> kept;
        QString why;
        QVERIFY(!journal.open(&kept, &why));
        QVERIFY2(why.contains(dir.filePath(QStringLiteral("file/kept"))), qPrintable(why));
    }
};

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
