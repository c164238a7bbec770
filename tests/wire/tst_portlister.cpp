// SPDX-License-Identifier: GPL-3.0-or-later
// The port lister over a by-id folder of the test's own links to real pseudo-terminals, and a
// ports.set that maps port numbers to them.
#include "wire/portlister.h"
#include "programdir.h"
#include "ptypair.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using testsupport::ProgramDir;
using testsupport::PtyPair;

// Builds device folders and a port map on disk, runs the lister over them and checks the merged
// entries by device path. One slot covers links, mappings and their overlaps, the other covers
// folders that don't exist. Each slot sets up its own lister, so they share no state.
class TestPortLister : public QObject {
    Q_OBJECT
private slots:
    void listing()
    {
        PtyPair adapter, other, unlinked;
        QVERIFY(adapter.isValid() && other.isValid() && unlinked.isValid());
        QTemporaryDir byId;
        QVERIFY(byId.isValid());
        const QString adapterLink = byId.filePath(QStringLiteral("usb-Test_Adapter_A10K-if00-port0"));
        QVERIFY(QFile::link(adapter.slavePath(), adapterLink));
        QVERIFY(QFile::link(other.slavePath(), byId.filePath(QStringLiteral("usb-Other_Cable-if00"))));
        // The link itself is created although its target is missing, which gives the lister a
        // dangling link to leave out.
        QVERIFY(QFile::link(QStringLiteral("/nonexistent/ttyUSB9"), byId.filePath(QStringLiteral("usb-Gone-if00"))));
        QFile plain(byId.filePath(QStringLiteral("plain-file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY(QFile::link(plain.fileName(), byId.filePath(QStringLiteral("usb-Not_A_Device-if00"))));

        // Port 3 names the adapter by its by-id link and port 4 by its device; port 7 a device
        // without a link; port 9 one that is not there.
        ProgramDir settings;
        // Ports 3 and 4 reach the same device by different paths, so they must end up in one
        // entry. The lines end in CRLF, which must not become part of a path.
        QVERIFY(settings.write(QStringLiteral("ports.set"),
                               "3," + adapterLink.toLocal8Bit() + "\r\n4," + adapter.slavePath().toLocal8Bit()
                                   + "\r\n7," + unlinked.slavePath().toLocal8Bit() + "\r\n9,/dev/nonexistent0\r\n"));

        rtu::PortLister lister;
        // Without this, the machine's own ports could add to the exact count below.
        lister.setSystemPorts(false);
        lister.setByIdFolder(byId.path());
        lister.setSettingsFolder(settings.path());
        QList<rtu::PortEntry> entries = lister.list();
        // The adapter, the other cable and the unlinked device remain; the dangling link, the link
        // to a regular file and port 9 add nothing.
        QCOMPARE(entries.size(), 3);
        // Looks up by path, so the test doesn't depend on entry order. The pointer refers into
        // entries, which must stay unchanged while it is used.
        const auto find = [&](const QString &path) -> const rtu::PortEntry * {
            for (const rtu::PortEntry &entry : entries) {
                if (entry.path == path)
                    return &entry;
            }
            return nullptr;
        };
        const rtu::PortEntry *first = find(adapter.slavePath());
        // QVERIFY returns from the slot on failure, so a null pointer is never dereferenced below.
        QVERIFY(first);
        QCOMPARE(first->byIdName, QStringLiteral("usb-Test_Adapter_A10K-if00-port0"));
        QCOMPARE(first->byIdPath, adapterLink);
        // The list comparison also fixes the order, 3 before 4.
        QCOMPARE(first->comNumbers, QList<int>({3, 4}));
        QVERIFY(first->vidPid.isEmpty());

        const rtu::PortEntry *second = find(other.slavePath());
        QVERIFY(second);
        QCOMPARE(second->byIdName, QStringLiteral("usb-Other_Cable-if00"));
        QVERIFY(second->comNumbers.isEmpty());

        const rtu::PortEntry *third = find(unlinked.slavePath());
        QVERIFY(third);
        QVERIFY(third->byIdName.isEmpty());
        QCOMPARE(third->comNumbers, QList<int>({7}));
    }

    // Missing folders must give an empty list.
    void missingFolders()
    {
        rtu::PortLister lister;
        lister.setSystemPorts(false);
        lister.setByIdFolder(QStringLiteral("/nonexistent/by-id"));
        lister.setSettingsFolder(QStringLiteral("/nonexistent"));
        QVERIFY(lister.list().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPortLister)
#include "tst_portlister.moc"
