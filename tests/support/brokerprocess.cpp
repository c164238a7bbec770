// SPDX-License-Identifier: GPL-3.0-or-later
#include "brokerprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

namespace {

// Started as root, mosquitto becomes the user "mosquitto", who may not write the session
// database into the test's folder; as the test's own user it keeps its sessions there.
QString ownUser()
{
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// mosquitto_passwd writes the hashed password file the broker reads.
QString passwordFile(const QString &folder, const QStringList &users)
{
    const QString path = QDir(folder).filePath(QStringLiteral("passwords"));
    QFile(path).open(QIODevice::WriteOnly);
    for (const QString &user : users) {
        const qsizetype colon = user.indexOf(QLatin1Char(':'));
        QProcess::execute(QStringLiteral("mosquitto_passwd"),
                          {QStringLiteral("-b"), path, user.left(colon), user.mid(colon + 1)});
    }
    return path;
}

} // namespace

BrokerProcess::BrokerProcess(const BrokerOptions &options) : port_(freeLoopbackPort()), tls_(!options.certFile.isEmpty())
{
    QString text;
    const QString user = ownUser();
    if (!user.isEmpty())
        text += QStringLiteral("user %1\n").arg(user);
    text += QStringLiteral("listener %1 127.0.0.1\n").arg(port_);
    if (tls_)
        text += QStringLiteral("certfile %1\nkeyfile %2\n").arg(options.certFile, options.keyFile);
    if (options.users.isEmpty())
        text += QStringLiteral("allow_anonymous true\n");
    else
        text += QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(passwordFile(dir_.path(), options.users));
    if (options.persistence)
        text += QStringLiteral("persistence true\npersistence_location %1/\n").arg(dir_.path());
    else
        text += QStringLiteral("persistence false\n");
    text += QStringLiteral("max_queued_messages 0\n"
                           "log_dest stderr\n"
                           "log_type error\nlog_type warning\nlog_type notice\nlog_type information\n");
    // Bridge options belong to the connection above them: they come last.
    text += options.extra;
    QFile config(QDir(dir_.path()).filePath(QStringLiteral("mosquitto.conf")));
    if (config.open(QIODevice::WriteOnly))
        config.write(text.toUtf8());
}

BrokerProcess::~BrokerProcess()
{
    stop();
}

bool BrokerProcess::start(int timeoutMs)
{
    process_.setProgram(QStringLiteral("mosquitto"));
    process_.setArguments({QStringLiteral("-c"), QDir(dir_.path()).filePath(QStringLiteral("mosquitto.conf"))});
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start();
    if (!process_.waitForStarted(timeoutMs))
        return false;
    QByteArray said;
    QElapsedTimer clock;
    clock.start();
    while (!said.contains("running") && clock.elapsed() < timeoutMs && isRunning()) {
        process_.waitForReadyRead(50);
        said += process_.readAll();
    }
    return said.contains("running");
}

void BrokerProcess::stop(int signal)
{
    if (process_.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process_.processId()), signal);
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

QString BrokerProcess::log()
{
    return QString::fromLocal8Bit(process_.readAll());
}

Subscriber::Subscriber(int port, const QString &topic, const QString &clientId, const QStringList &extra)
{
    QStringList args{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                     QStringLiteral("-t"), topic, QStringLiteral("-q"), QStringLiteral("1"),
                     QStringLiteral("-F"), QStringLiteral("%r %t %p"), QStringLiteral("-d")};
    if (!clientId.isEmpty())
        args << QStringLiteral("-c") << QStringLiteral("-i") << clientId;
    // Line-buffered, so each line comes as it is printed and not when a pipe's buffer fills.
    process_.start(QStringLiteral("stdbuf"), QStringList{QStringLiteral("-oL"), QStringLiteral("mosquitto_sub")} + args + extra);
    process_.waitForStarted(3000);
}

Subscriber::~Subscriber()
{
    stop();
}

bool Subscriber::waitSubscribed(int timeoutMs)
{
    return QTest::qWaitFor([this] { take(); return subscribed_ || !isRunning(); }, timeoutMs) && subscribed_;
}

void Subscriber::take()
{
    pending_ += process_.readAllStandardOutput();
    qsizetype end = 0;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QByteArray line = pending_.left(end);
        pending_.remove(0, end + 1);
        // -d adds the client's own lines: the SUBACK among them says the subscription is made.
        if (line.startsWith("Client ")) {
            subscribed_ = subscribed_ || line.contains("SUBACK");
            continue;
        }
        // A message is "<retained 0 or 1> <topic> <payload>"; -d also says "Subscribed ...".
        const qsizetype space = line.indexOf(' ', 2);
        if (line.size() < 3 || space < 0 || (line[0] != '0' && line[0] != '1') || line[1] != ' ')
            continue;
        messages_.append({line.startsWith('1'), QString::fromUtf8(line.mid(2, space - 2)), line.mid(space + 1)});
    }
}

const QList<MqttMessage> &Subscriber::messages()
{
    take();
    return messages_;
}

QList<MqttMessage> Subscriber::on(const QString &topic)
{
    QList<MqttMessage> found;
    for (const MqttMessage &m : messages()) {
        if (m.topic == topic)
            found.append(m);
    }
    return found;
}

void Subscriber::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(3000))
        process_.kill();
    process_.waitForFinished(1000);
    take();
}

QList<MqttMessage> retainedMessages(int port, const QString &topic, int timeoutMs)
{
    // --retained-only ends at the first live message; -W ends it when there is none.
    Subscriber subscriber(port, topic, {}, {QStringLiteral("--retained-only"), QStringLiteral("-W"),
                                            QString::number(qMax(1, timeoutMs / 1000))});
    // A subscriber still running by then is stopped: what it has is the answer either way.
    (void)QTest::qWaitFor([&subscriber] { return !subscriber.isRunning(); }, timeoutMs + 2000);
    subscriber.stop();
    return subscriber.messages();
}

} // namespace testsupport
