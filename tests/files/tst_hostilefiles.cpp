// SPDX-License-Identifier: GPL-3.0-or-later
// The program's files where something else stands in their place: every reader of a settings
// file, and every save, against a FIFO, a device node, a folder and links to a FIFO or a device,
// all real ones in a temporary folder. Nothing is read from them (no open() waits on a FIFO),
// nothing replaces them, and the refusal says what stood there. Then the system's own errors of
// a save, on a real read-only file system, in the window's words.
#include "accounts/accountfile.h"
#include "acquisition/readingsrecorder.h"
#include "files/commsettings.h"
#include "files/modulesettings.h"
#include "files/regularfile.h"
#include "files/savefile.h"
#include "hostilefiles.h"
#include "monitor/monitorplace.h"
#include "programdir.h"
#include "serials/serialfile.h"
#include "smalltmpfs.h"
#include "trend/logreader.h"
#include "trend/trendstore.h"
#include "wire/portmap.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>

using testsupport::Hostile;
using testsupport::HostileFile;
using testsupport::ProgramDir;

namespace {

// What a reader made of the file: whether it took anything from it, and what it said.
struct ReadResult {
    bool took = false;
    QString said; // the refusal, where the reader gives one (the account files say it otherwise)
};
using Reader = std::function<ReadResult(const QString &path)>;

// Each reader of a file the window opens, by the file's name.
QList<std::pair<QString, Reader>> readers()
{
    return {
        {QStringLiteral("comm.set"), [](const QString &path) {
             ReadResult r;
             r.took = rtu::readCommSettings(path, &r.said).has_value();
             return r;
         }},
        {QStringLiteral("ModSet.set"), [](const QString &path) {
             ReadResult r;
             r.took = rtu::readModuleSettings(path, &r.said).has_value();
             return r;
         }},
        {QStringLiteral("ports.set"), [](const QString &path) {
             ReadResult r;
             r.took = !rtu::readPortMap(path, &r.said).isEmpty();
             return r;
         }},
        {QStringLiteral("monitor.set"), [](const QString &path) {
             ReadResult r;
             r.took = app::readWindowPlace(path, &r.said).has_value();
             return r;
         }},
        {QStringLiteral("log.set"), [](const QString &path) {
             ReadResult r;
             r.took = acquisition::readLogSwitch(path, &r.said);
             return r;
         }},
        {QStringLiteral("login.set"), [](const QString &path) {
             return ReadResult{app::readAccountFile(path).status == app::FileRead::Ok, {}};
         }},
        {QStringLiteral("startlogin.set"), [](const QString &path) {
             return ReadResult{app::readAccountFile(path, 1000).status == app::FileRead::Ok, {}};
         }},
        {QStringLiteral("serials.txt"), [](const QString &path) {
             return ReadResult{serials::readImportFile(path).has_value(), {}};
         }},
        {QStringLiteral("readings-2026-01-01.csv"), [](const QString &path) {
             acquisition::TrendStore store;
             const acquisition::LogReadResult result = acquisition::readReadingLog(path, store);
             return ReadResult{result.ok, result.error};
         }},
    };
}

// Each way the window saves, by the file's name; false when it refused, with why where it says.
using Saver = std::function<bool(const QString &path, QString *error)>;
QList<std::pair<QString, Saver>> savers()
{
    return {
        {QStringLiteral("comm.set"), [](const QString &path, QString *) {
             return rtu::writeCommSettings(path, {1, 19200});
         }},
        {QStringLiteral("ModSet.set"), [](const QString &path, QString *) {
             return rtu::writeModuleSettings(path, {10, 1, 16, 1});
         }},
        {QStringLiteral("ports.set"), [](const QString &path, QString *error) {
             return rtu::assignPort(path, 1, QStringLiteral("/dev/ttyUSB0"), error);
         }},
        {QStringLiteral("monitor.set"), [](const QString &path, QString *) {
             return app::writeWindowPlace(path, QRect(1, 2, 300, 400));
         }},
        {QStringLiteral("log.set"), [](const QString &path, QString *error) {
             return rtu::saveWhole(path, "1\r\n", error);
         }},
        {QStringLiteral("login.set"), [](const QString &path, QString *) {
             return app::rewriteAccountFile(path, {{QStringLiteral("pelur"), QStringLiteral("x")}});
         }},
        {QStringLiteral("startlogin.set"), [](const QString &path, QString *) {
             return app::appendAccountRecords(path, {{QStringLiteral("pelur"), QStringLiteral("x")}});
         }},
        {QStringLiteral("startlogin.set appended"), [](const QString &path, QString *error) {
             return rtu::appendWhole(path, "\"pelur\",\"\"\r\n", error);
         }},
    };
}

// The word of the refusal that names what stood there.
QString kindWord(Hostile kind)
{
    switch (kind) {
    case Hostile::Fifo:
    case Hostile::LinkToFifo:
        return QStringLiteral("命名管道（FIFO）");
    case Hostile::Device:
    case Hostile::LinkToDevice:
        return QStringLiteral("是设备");
    case Hostile::Folder:
        return QStringLiteral("是文件夹");
    }
    return {};
}

const Hostile AllKinds[] = {Hostile::Fifo, Hostile::Device, Hostile::Folder, Hostile::LinkToFifo, Hostile::LinkToDevice};

} // namespace

Q_DECLARE_METATYPE(Hostile)

class TestHostileFiles : public QObject {
    Q_OBJECT
private slots:
    void neverReadFrom_data();
    void neverReadFrom();
    void neverReplaced_data();
    void neverReplaced();
    void linkToRegularFileFollowed();
    void systemErrorsInWindowWords();
};

void TestHostileFiles::neverReadFrom_data()
{
    QTest::addColumn<int>("reader");
    QTest::addColumn<Hostile>("kind");
    const auto all = readers();
    for (int i = 0; i < all.size(); ++i)
        for (const Hostile kind : AllKinds)
            QTest::addRow("%s %s", qPrintable(all[i].first), testsupport::hostileName(kind)) << i << kind;
}

void TestHostileFiles::neverReadFrom()
{
    QFETCH(int, reader);
    QFETCH(Hostile, kind);
    ProgramDir dir;
    const auto [name, read] = readers().at(reader);
    HostileFile file(dir.path(), name, kind);
    QVERIFY(file.isMade());
    QElapsedTimer took;
    took.start();
    const ReadResult result = read(file.path());
    QVERIFY2(!file.fifoWaitedOn(), "open() waited on the FIFO for a writer");
    QVERIFY2(took.elapsed() < 2000, qPrintable(QString::number(took.elapsed())));
    QVERIFY(!result.took);
    const bool says = !name.contains(QLatin1String("login")) && name != QLatin1String("serials.txt");
    if (says)
        QVERIFY2(result.said.contains(kindWord(kind)), qPrintable(result.said));
    QVERIFY(file.unchanged());
}

void TestHostileFiles::neverReplaced_data()
{
    QTest::addColumn<int>("saver");
    QTest::addColumn<Hostile>("kind");
    const auto all = savers();
    for (int i = 0; i < all.size(); ++i)
        for (const Hostile kind : AllKinds)
            QTest::addRow("%s %s", qPrintable(all[i].first), testsupport::hostileName(kind)) << i << kind;
}

// Run as root, a save through a rename would have put a regular file where the device node was.
void TestHostileFiles::neverReplaced()
{
    QFETCH(int, saver);
    QFETCH(Hostile, kind);
    ProgramDir dir;
    const auto [name, save] = savers().at(saver);
    HostileFile file(dir.path(), name.section(QLatin1Char(' '), 0, 0), kind);
    QVERIFY(file.isMade());
    QString error;
    QVERIFY(!save(file.path(), &error));
    QVERIFY(file.unchanged());
    QVERIFY(!file.fifoWaitedOn());
    if (!error.isEmpty())
        QVERIFY2(error.contains(kindWord(kind)), qPrintable(error));
    // No temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(file.path()).fileName()});
}

// A settings file kept elsewhere and linked in is the operator's choice: read and saved through
// the link, which stays.
void TestHostileFiles::linkToRegularFileFollowed()
{
    ProgramDir dir;
    QTemporaryDir elsewhere;
    const QString target = QDir(elsewhere.path()).filePath(QStringLiteral("comm.set"));
    QFile seed(target);
    QVERIFY(seed.open(QIODevice::WriteOnly) && seed.write("3,9600\r\n") == 8);
    seed.close();
    QVERIFY(QFile::link(target, dir.file(QStringLiteral("comm.set"))));
    QString refused;
    const auto comm = rtu::readCommSettings(dir.file(QStringLiteral("comm.set")), &refused);
    QVERIFY(comm && refused.isEmpty());
    QCOMPARE(comm->PortNumber, qint16(3));
    QVERIFY(rtu::writeCommSettings(dir.file(QStringLiteral("comm.set")), {2, 19200}));
    QVERIFY(QFileInfo(dir.file(QStringLiteral("comm.set"))).isSymLink());
    QCOMPARE(dir.read(QStringLiteral("comm.set")), QByteArray("2,19200\r\n"));
}

// QSaveFile and the system word their failures in English ("Existing file … is not writable",
// "Read-only file system"); the window shows them in its own words.
void TestHostileFiles::systemErrorsInWindowWords()
{
    ProgramDir dir;
    QString error;
    QVERIFY(!rtu::saveWhole(dir.file(QStringLiteral("absent/comm.set")), "1,9600\r\n", &error));
    QCOMPARE(error, QStringLiteral("文件或文件夹不存在"));

    testsupport::SmallTmpfs disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    const QString existing = QDir(disk.path()).filePath(QStringLiteral("comm.set"));
    QVERIFY(rtu::saveWhole(existing, "1,19200\r\n", &error));
    QVERIFY(disk.makeReadOnly());
    const QString readOnly = QStringLiteral("文件系统为只读");
    QVERIFY(!rtu::saveWhole(existing, "2,9600\r\n", &error));
    QCOMPARE(error, readOnly);
    QVERIFY(!rtu::saveWhole(QDir(disk.path()).filePath(QStringLiteral("ModSet.set")), "1,1,2,2\r\n", &error));
    QCOMPARE(error, readOnly);
    QVERIFY(!rtu::appendWhole(QDir(disk.path()).filePath(QStringLiteral("startlogin.set")), "x\r\n", &error));
    QCOMPARE(error, readOnly);
    QVERIFY(!rtu::appendWhole(existing, "x\r\n", &error));
    QCOMPARE(error, readOnly);
}

QTEST_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
