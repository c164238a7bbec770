// SPDX-License-Identifier: GPL-3.0-or-later
// What qt6400d says on standard error (the journal), in English, and that each message names
// what happened: a refused login, the TLS faults told apart, readings lost in flight, dropped
// while the broker was never reached, left unsent at a stop; a log folder it cannot write
// refused before the start. Debian's mosquitto (with passwords and a TLS listener of
// certificates the test makes), qt6400-sim on the lines, real files.
#include "brokerprocess.h"
#include "daemonprocess.h"
#include "ptypair.h"
#include "simprocess.h"
#include "smalltmpfs.h"
#include "testcerts.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::BrokerOptions;
using testsupport::BrokerProcess;
using testsupport::DaemonProcess;
using testsupport::MqttMessage;
using testsupport::SimProcess;
using testsupport::TestAuthority;
using testsupport::lineToml;
using testsupport::moduleToml;

namespace {

constexpr int WaitMs = 15000;

QJsonObject json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

int rowsOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("\r\n")) - 1 : 0;
}

// Han characters and full-width punctuation: the window's language.
bool hasChinese(const QString &text)
{
    static const QRegularExpression chinese(QStringLiteral("[\\x{2E80}-\\x{9FFF}\\x{FF00}-\\x{FFEF}\\x{3000}-\\x{303F}]"));
    return chinese.match(text).hasMatch();
}

// The number a message gives before the words that follow it.
int countBefore(const QString &said, const QString &words)
{
    const QRegularExpression pattern(QStringLiteral("(\\d+) ") + QRegularExpression::escape(words));
    QRegularExpressionMatch last;
    for (auto it = pattern.globalMatch(said); it.hasNext();)
        last = it.next();
    return last.hasMatch() ? last.captured(1).toInt() : -1;
}

} // namespace

class TestServiceMessages : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<SimProcess> sim_;

    QString logFile() const
    {
        return dir_.filePath(QStringLiteral("log/east/readings-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate)));
    }

    QString write(const QString &name, const QString &text)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
        return path;
    }

    // One line on the simulator, the readings log in the test's folder.
    QString writeConfig(const QString &name, const QString &url, const QString &mqttExtra, int intervalMs = 100,
                        int count = 1)
    {
        return write(name, QStringLiteral("[mqtt]\nurl = \"%1\"\nclient_id = \"cab\"\nreconnect_s = 1\n%2\n"
                                          "[log]\nfolder = \"%3\"\n%4")
                               .arg(url, mqttExtra, dir_.filePath(QStringLiteral("log")),
                                    lineToml(QStringLiteral("east"), sim_->devicePath(),
                                             moduleToml(1, QStringLiteral("1"), count, intervalMs))));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY2(QFileInfo::exists(SimProcess::executable()), "QT6400_SIM names no simulator");
        sim_ = std::make_unique<SimProcess>(QStringList{QStringLiteral("--pace"), QStringLiteral("--address"), QStringLiteral("1")});
        QVERIFY(!sim_->devicePath().isEmpty());
    }

    void cleanup()
    {
        QDir(dir_.filePath(QStringLiteral("log"))).removeRecursively();
    }

    // --check says the broker as the file names it, and changes nothing.
    void checkSaysTheFile()
    {
        QProcess check;
        check.start(DaemonProcess::executable(),
                    {QStringLiteral("--check"), QStringLiteral("--config"),
                     writeConfig(QStringLiteral("check.toml"), QStringLiteral("mqtt://127.0.0.1:1883"), QString())});
        QVERIFY(check.waitForFinished(5000));
        QCOMPARE(check.exitCode(), 0);
        const QString said = QString::fromUtf8(check.readAllStandardOutput());
        QVERIFY2(said.contains(QLatin1String("broker mqtt://127.0.0.1:1883 as cab")), qPrintable(said));
        // A check makes nothing: the start makes the log's folders.
        QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("log"))));
    }

    void loginRefused_data()
    {
        QTest::addColumn<QString>("password");   // none: no login
        QTest::addColumn<QString>("says");
        QTest::newRow("wrong password") << "secret" << "refused the login: not authorised (CONNACK code 5): a wrong password, or the user poller";
        QTest::newRow("no user") << QString() << "it takes no anonymous client: give username and password_file";
        QTest::newRow("right password") << "s3cret" << "connected to mqtt://";
    }

    void loginRefused()
    {
        QFETCH(QString, password);
        QFETCH(QString, says);
        BrokerOptions options;
        options.users = {QStringLiteral("poller:s3cret")};
        BrokerProcess broker(options);
        QVERIFY(broker.start());
        const QString login = password.isEmpty()
            ? QString()
            : QStringLiteral("username = \"poller\"\npassword_file = \"%1\"")
                  .arg(write(QStringLiteral("mqtt.pass"), password + QLatin1Char('\n')));
        DaemonProcess daemon(writeConfig(QStringLiteral("login.toml"), broker.url(), login));
        QVERIFY2(QTest::qWaitFor([&] { return daemon.said().contains(says); }, WaitMs), qPrintable(daemon.said()));
        QVERIFY(!daemon.said().contains(QLatin1String("CONNACK return code")));
        QCOMPARE(daemon.stop(), 0);
    }

    // The certificate authorities of ca_file do not sign the broker's certificate; the
    // certificate is for another host; the port speaks no TLS; all is well.
    void tlsFaultsToldApart_data()
    {
        QTest::addColumn<QString>("serverAuthority");
        QTest::addColumn<QStringList>("serverNames");
        QTest::addColumn<QString>("says");
        QTest::newRow("not trusted") << "other-ca" << QStringList{QStringLiteral("127.0.0.1")}
                                     << "its certificate is not trusted: issued by \"other-ca\", which is not among the authorities of ca_file";
        QTest::newRow("another host") << "plant-ca" << QStringList{QStringLiteral("broker.other.example")}
                                      << "its certificate is for another host: made out to broker.other.example, not to 127.0.0.1";
        QTest::newRow("plain port") << QString() << QStringList() << "no TLS there";
        QTest::newRow("good") << "plant-ca" << QStringList{QStringLiteral("127.0.0.1")} << "connected to mqtts://127.0.0.1";
    }

    void tlsFaultsToldApart()
    {
        QFETCH(QString, serverAuthority);
        QFETCH(QStringList, serverNames);
        QFETCH(QString, says);
        QTemporaryDir certs;
        const TestAuthority plant(certs.path(), QStringLiteral("plant-ca"));
        const TestAuthority other(certs.path(), QStringLiteral("other-ca"));
        QVERIFY(plant.isValid() && other.isValid());
        BrokerOptions options;
        if (!serverAuthority.isEmpty()) {
            const auto files = (serverAuthority == QLatin1String("plant-ca") ? plant : other).issue(QStringLiteral("broker"), serverNames);
            QVERIFY(!files.cert.isEmpty());
            options.certFile = files.cert;
            options.keyFile = files.key;
        }
        BrokerProcess broker(options);
        QVERIFY2(broker.start(), qPrintable(broker.log()));
        const QString url = QString(broker.url()).replace(QStringLiteral("mqtt://"), QStringLiteral("mqtts://"));
        DaemonProcess daemon(writeConfig(QStringLiteral("tls.toml"), url,
                                         QStringLiteral("ca_file = \"%1\"").arg(plant.certFile())));
        QVERIFY2(QTest::qWaitFor([&] { return daemon.said().contains(says); }, WaitMs), qPrintable(daemon.said()));
        QVERIFY(!daemon.said().contains(QLatin1String("TCP/TLS connect failure")));
        QCOMPARE(daemon.stop(), 0);
    }

    // A broker without persistence killed and started again: what was in flight is gone, and
    // said as lost, with its count, not as dropped from a full queue.
    void inFlightLostAtARestart()
    {
        BrokerOptions options;
        options.persistence = false;
        BrokerProcess broker(options);
        QVERIFY(broker.start());
        // Sixteen readings every 20 ms: many in flight at any moment.
        DaemonProcess daemon(writeConfig(QStringLiteral("lost.toml"), broker.url(), QString(), 20, 16));
        QVERIFY2(QTest::qWaitFor([&] { return daemon.said().contains(QLatin1String("connected to")) && rowsOf(logFile()) > 500; }, WaitMs),
                 qPrintable(daemon.said()));
        broker.stop();
        QVERIFY(broker.start());
        QVERIFY2(QTest::qWaitFor([&] { return daemon.said().contains(QLatin1String("were lost")); }, WaitMs), qPrintable(daemon.said()));
        const QString said = daemon.said();
        QVERIFY2(said.contains(QLatin1String("readings in flight to the broker mqtt://127.0.0.1")), qPrintable(said));
        QVERIFY2(said.contains(QLatin1String("the readings log holds them")), qPrintable(said));
        QVERIFY2(!said.contains(QLatin1String("dropped")), qPrintable(said));
        QVERIFY(countBefore(said, QStringLiteral("in all)")) > 0);
        // The service's status counts them as lost, not as dropped (the ends the library gives
        // up on may come in more than one batch).
        QByteArray status;
        QVERIFY2(QTest::qWaitFor([&] {
            status = testsupport::retainedMessages(broker.port(), QStringLiteral("qt6400/cab/status")).value(0).payload;
            return json(status).value(QStringLiteral("lost")).toInt() == countBefore(daemon.said(), QStringLiteral("in all)"))
                && json(status).value(QStringLiteral("dropped")).toInt() == 0;
        }, 2 * WaitMs), qPrintable(daemon.said() + status));
        QCOMPARE(daemon.stop(), 0);
    }

    // Never reached: the first readings dropped are said at once, and then no more than once a
    // minute; at the stop, those still queued are counted and the log named as their keeper.
    void neverReached()
    {
        BrokerProcess broker; // never started: nothing listens on its port
        DaemonProcess daemon(writeConfig(QStringLiteral("never.toml"), broker.url(), QStringLiteral("queue = 5"), 50));
        QVERIFY2(QTest::qWaitFor([&] { return daemon.said().contains(QLatin1String("readings dropped")); }, WaitMs),
                 qPrintable(daemon.said()));
        QVERIFY2(daemon.said().contains(QStringLiteral("the broker %1 has not been reached yet").arg(broker.url())),
                 qPrintable(daemon.said()));
        QVERIFY2(daemon.said().contains(QStringLiteral("broker %1: not reached: connection refused").arg(broker.url())),
                 qPrintable(daemon.said()));
        const int rows = rowsOf(logFile());
        QVERIFY(QTest::qWaitFor([&] { return rowsOf(logFile()) >= rows + 40; }, WaitMs));
        QCOMPARE(daemon.said().count(QLatin1String("readings dropped")), 1);
        QCOMPARE(daemon.stop(), 0);
        QVERIFY2(daemon.said().contains(QStringLiteral("stopping with 5 readings not sent to the broker %1; "
                                                       "the readings log holds them").arg(broker.url())),
                 qPrintable(daemon.said()));
        // The stop also says the drops since the first report: all but the five are accounted for.
        QCOMPARE(countBefore(daemon.said(), QStringLiteral("in all)")) + 5, rowsOf(logFile()));
    }

    // A queue that is not full when the service stops: every reading still in it is counted.
    void queuedAtTheStop()
    {
        BrokerProcess broker;
        DaemonProcess daemon(writeConfig(QStringLiteral("queued.toml"), broker.url(), QString(), 50));
        QVERIFY(QTest::qWaitFor([&] { return rowsOf(logFile()) >= 20; }, WaitMs));
        QCOMPARE(daemon.stop(), 0);
        QCOMPARE(countBefore(daemon.said(), QStringLiteral("readings not sent to the broker")), rowsOf(logFile()));
        QVERIFY(daemon.said().contains(QLatin1String("the readings log holds them")));
        QVERIFY(!daemon.said().contains(QLatin1String("dropped")));
    }

    // The core library's texts are the window's, Chinese; the service says them in English,
    // and not as the window's user is told (pick the port again).
    void englishOnly()
    {
        const QString link = dir_.filePath(QStringLiteral("ttyGONE"));
        auto sim = std::make_unique<SimProcess>(QStringList{QStringLiteral("--pace"), QStringLiteral("--link"), link});
        BrokerProcess broker;
        QVERIFY(broker.start());
        const QString config = write(QStringLiteral("english.toml"),
                                     QStringLiteral("[mqtt]\nurl = \"%1\"\nclient_id = \"cab\"\n%2")
                                         .arg(broker.url(), lineToml(QStringLiteral("east"), link,
                                                                     moduleToml(1, QStringLiteral("1"), 1, 100))));
        DaemonProcess daemon(config);
        QVERIFY(QTest::qWaitFor([&] { return daemon.said().contains(QLatin1String("connected")); }, WaitMs));
        QTest::qWait(300);
        sim.reset();
        QVERIFY2(QTest::qWaitFor([&] { return daemon.said().contains(QLatin1String("lost")); }, WaitMs), qPrintable(daemon.said()));
        QTest::qWait(1500);
        QCOMPARE(daemon.stop(), 0);
        const QString said = daemon.said();
        QVERIFY2(!hasChinese(said), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("%1 lost: %1 was disconnected; the port is closed").arg(link)), qPrintable(said));
        QVERIFY2(!said.contains(QLatin1String("pick the port")), qPrintable(said));
    }

    // A device the service's user may not open: the user is in the unit's hands, not in
    // usermod's and a new login.
    void noPermissionSaysTheGroup()
    {
        testsupport::PtyPair pty;
        QTemporaryDir open;
        QVERIFY(::chmod(QFile::encodeName(open.path()).constData(), 0755) == 0);
        QStringList wrapper;
        if (::geteuid() == 0)
            // Root may open anything: the service runs as nobody, as a unit's dynamic user would.
            wrapper = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                       QStringLiteral("--clear-groups"), QStringLiteral("--")};
        else
            QVERIFY(::chmod(QFile::encodeName(pty.slavePath()).constData(), 0) == 0);
        const QString config = QDir(open.path()).filePath(QStringLiteral("perm.toml"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[mqtt]\nurl = \"mqtt://127.0.0.1:%1\"\nclient_id = \"cab\"\n%2")
                       .arg(testsupport::freeLoopbackPort())
                       .arg(lineToml(QStringLiteral("east"), pty.slavePath(), moduleToml(1, QStringLiteral("1"), 1, 100)))
                       .toUtf8());
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup);
        DaemonProcess daemon(config, wrapper);
        QVERIFY2(QTest::qWaitFor([&] { return daemon.said().contains(QLatin1String("permission denied")); }, WaitMs),
                 qPrintable(daemon.said()));
        QCOMPARE(daemon.stop(), 0);
        const QString said = daemon.said();
        QVERIFY2(said.contains(QLatin1String("the service's user must be in the group dialout (SupplementaryGroups=dialout")),
                 qPrintable(said));
        QVERIFY2(!said.contains(QLatin1String("usermod")), qPrintable(said));
    }

    // A log folder the service cannot make or write: refused by --check and by the start, with
    // the folder and why, exit 64, nothing started.
    void folderRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("refused");   // the folder named
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("mount");     // "readonly": folder is under a read-only file system

        const QString file = dir_.filePath(QStringLiteral("plain"));
        QTest::newRow("log under a file") << "log.folder" << file + "/log" << file + "/log/east" << "Not a directory" << "";
        QTest::newRow("log on a read-only file system") << "log.folder" << "%1/log" << "%1/log/east" << "Read-only file system"
                                                        << "readonly";
        QTest::newRow("files under a file") << "mqtt.persist_folder" << file + "/kept" << file + "/kept" << "Not a directory" << "";
        if (::geteuid() != 0) {
            const QString closed = dir_.filePath(QStringLiteral("closed"));
            QTest::newRow("log in a folder of no permission") << "log.folder" << closed << closed + "/east" << "Permission denied"
                                                              << "";
        }
    }

    void folderRefused()
    {
        QFETCH(QString, key);
        QFETCH(QString, folder);
        QFETCH(QString, refused);
        QFETCH(QString, why);
        QFETCH(QString, mount);
        write(QStringLiteral("plain"), QStringLiteral("a file, no folder\n"));
        QDir().mkpath(dir_.filePath(QStringLiteral("closed")));
        ::chmod(QFile::encodeName(dir_.filePath(QStringLiteral("closed"))).constData(), 0555);
        testsupport::SmallTmpfs tmpfs;
        if (mount == QLatin1String("readonly")) {
            if (!tmpfs.isMounted())
                QSKIP(qPrintable(tmpfs.skipReason()));
            QVERIFY(tmpfs.makeReadOnly());
            folder = folder.arg(tmpfs.path());
            refused = refused.arg(tmpfs.path());
        }
        const bool log = key == QLatin1String("log.folder");
        const QString config = write(QStringLiteral("folder.toml"),
                                     QStringLiteral("[mqtt]\nurl = \"mqtt://127.0.0.1:1883\"\nclient_id = \"cab\"\n%1\n[log]\n%2\n%3")
                                         .arg(log ? QString() : QStringLiteral("persist_folder = \"%1\"").arg(folder),
                                              log ? QStringLiteral("folder = \"%1\"").arg(folder) : QString(),
                                              lineToml(QStringLiteral("east"), sim_->devicePath(),
                                                       moduleToml(1, QStringLiteral("1"), 1, 100))));
        for (const QStringList &args : {QStringList{QStringLiteral("--check"), QStringLiteral("--config"), config},
                                        QStringList{QStringLiteral("--config"), config}}) {
            QProcess process;
            process.start(DaemonProcess::executable(), args);
            QVERIFY(process.waitForFinished(5000));
            QCOMPARE(process.exitCode(), 64);
            const QStringList said = QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QCOMPARE(said.size(), 1);
            const QString expected = QStringLiteral("qt6400d: %1:%2: %3: ").arg(config).arg(log ? 6 : 4).arg(key);
            QVERIFY2(said.first().startsWith(expected), qPrintable(said.first()));
            QVERIFY2(said.first().contains(refused + QStringLiteral(": ") + why), qPrintable(said.first()));
            QVERIFY(process.readAllStandardOutput().isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestServiceMessages)
#include "tst_servicemessages.moc"
