// SPDX-License-Identifier: GPL-3.0-or-later
// The serial component over a TCP connection, against a peer in the test on a loopback port:
// raw RTU over TCP byte for byte, Modbus TCP framed and checked, the connection's faults as a
// lost port, and the link watcher bringing a network link back.
#include "hex.h"
#include "files/commsettings.h"
#include "wire/portmap.h"
#include "exchange/exchanger.h"
#include "modbus/framecodec.h"
#include "mscomm/linkwatcher.h"
#include "wire/mbap.h"
#include "wire/netaddress.h"
#include "wire/port.h"
#include "wire/portname.h"
#include "mscomm/serialcomm.h"
#include "wire/tcplink.h"
#include "mscomm/waitms.h"
#include "programdir.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using testsupport::hex;
using testsupport::ProgramDir;

namespace {

const QByteArray Request = hex("01 04 01 01 00 02 21 F7");
const QByteArray Reply = hex("01 04 04 09 C4 FF 38 F9 C7");
// The search of channel 1 carries a 0x00 after its CRC.
const QByteArray Search = rtu::buildFrame({0x01, 0x06, 0x0C, 0x01, 0x00, 0x01}, rtu::Trailer::Zero);

// One client at a time; whatever it sends is handed to answer(), which may write back.
class Peer : public QObject {
public:
    Peer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            client = server.nextPendingConnection();
            connect(client, &QTcpSocket::readyRead, this, [this] {
                const QByteArray bytes = client->readAll();
                received += bytes;
                if (answer)
                    answer(bytes);
            });
        });
    }
    QString address(const char *scheme = "tcp") const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(server.serverPort());
    }
    // Writes the pieces with pauses between them, each as its own segment.
    void sendInPieces(const QList<QByteArray> &pieces, int gapMs)
    {
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        for (int i = 0; i < pieces.size(); ++i)
            QTimer::singleShot(i * gapMs, client, [this, piece = pieces[i]] { client->write(piece); });
    }

    QTcpServer server;
    QTcpSocket *client = nullptr;
    QByteArray received;
    std::function<void(const QByteArray &)> answer;
};

QByteArray mbapReply(quint16 transaction, quint8 unit, const QByteArray &pdu, quint16 protocol = 0)
{
    QByteArray adu;
    for (const quint16 word : {transaction, protocol, quint16(pdu.size() + 1)})
        adu.append(char(word >> 8)).append(char(word & 0xFF));
    return adu + char(unit) + pdu;
}

bool openOn(rtu::SerialComm &port, const QString &address)
{
    port.setDevice(address);
    port.setPortOpen(true);
    return port.portOpen();
}

} // namespace

class TestNetLink : public QObject {
    Q_OBJECT

private slots:
    void addresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("canonical"); // empty: refused
        QTest::newRow("raw") << "tcp://10.0.0.5:4001" << "tcp://10.0.0.5:4001";
        QTest::newRow("host name") << "tcp://gw-3.plant.local:4001" << "tcp://gw-3.plant.local:4001";
        QTest::newRow("modbus default port") << "modbus-tcp://10.0.0.7" << "modbus-tcp://10.0.0.7:502";
        QTest::newRow("modbus own port") << "modbus-tcp://10.0.0.7:1502" << "modbus-tcp://10.0.0.7:1502";
        QTest::newRow("IPv6") << "tcp://[::1]:4001" << "tcp://[::1]:4001";
        QTest::newRow("raw without port") << "tcp://10.0.0.5" << "";
        QTest::newRow("port 0") << "tcp://10.0.0.5:0" << "";
        QTest::newRow("port 65536") << "tcp://10.0.0.5:65536" << "";
        QTest::newRow("port not a number") << "tcp://10.0.0.5:40a1" << "";
        QTest::newRow("no host") << "tcp://:4001" << "";
        QTest::newRow("path after the port") << "tcp://10.0.0.5:4001/x" << "";
        QTest::newRow("blank in the host") << "tcp://10.0 .0.5:4001" << "";
        QTest::newRow("other scheme") << "udp://10.0.0.5:4001" << "";
    }
    void addresses()
    {
        QFETCH(QString, text);
        QFETCH(QString, canonical);
        QString why;
        const auto address = rtu::parseNetAddress(text, &why);
        QCOMPARE(address ? address->text() : QString(), canonical);
        QCOMPARE(why.isEmpty(), !canonical.isEmpty());
        // ports.set takes the same forms, and the command line's name check agrees.
        const QMap<int, QString> map = rtu::parsePortMap("4," + text.toUtf8() + "\r\n");
        QCOMPARE(map.contains(4), !canonical.isEmpty() && rtu::isNetAddress(text));
        QCOMPARE(rtu::portNameProblem(text).isEmpty(), !canonical.isEmpty() || !rtu::isNetAddress(text));
    }

    // Every byte of the request, the trailing 0x00 included, and the reply whatever segments
    // it came in, with gaps between them.
    void rawBytesBothWays()
    {
        Peer peer;
        rtu::SerialComm port;
        QVERIFY2(openOn(port, peer.address()), qPrintable(port.lastOpenError()));
        QVERIFY(port.isNetworkLink());
        QCOMPARE(port.lineText(), peer.address());
        port.setSettings(QStringLiteral("9600,E,8,1")); // kept, not applied
        rtu::Exchanger exchanger(port.port());
        exchanger.setTimeoutMs(300);
        port.output(Search);
        QTRY_COMPARE(peer.received, Search);
        peer.received.clear();
        peer.answer = [&](const QByteArray &) {
            if (peer.received.size() == Request.size())
                peer.sendInPieces({Reply.left(2), Reply.mid(2, 3), Reply.mid(5)}, 40);
        };
        const rtu::ExchangeRecord outcome = exchanger.run(rtu::RequestKind::RegisterRead, Request);
        QVERIFY(outcome.ok());
        QCOMPARE(outcome.reply, Reply);
        QCOMPARE(peer.received, Request);
    }

    // MBAP out: transaction id counting up, protocol 0, length, unit id, the PDU (a trailer
    // left out); a matching reply comes up laid out as an RTU frame, with zeros where the CRC
    // would be (none crossed the network), and the record says it came over MBAP.
    void modbusTcpFraming()
    {
        Peer peer;
        rtu::SerialComm port;
        QVERIFY2(openOn(port, peer.address("modbus-tcp")), qPrintable(port.lastOpenError()));
        rtu::Exchanger exchanger(port.port());
        exchanger.setTimeoutMs(300);
        peer.answer = [&](const QByteArray &adu) {
            if (adu.size() >= 7)
                peer.client->write(mbapReply(quint16((quint8(adu[0]) << 8) | quint8(adu[1])), quint8(adu[6]),
                                             hex("04 04 09 C4 FF 38")));
        };
        QVERIFY(exchanger.run(rtu::RequestKind::RegisterRead, Request).ok());
        QCOMPARE(peer.received, hex("00 01 00 00 00 06 01 04 01 01 00 02"));
        peer.received.clear();
        const rtu::ExchangeRecord second = exchanger.run(rtu::RequestKind::RegisterRead, Request);
        QVERIFY(second.ok());
        QCOMPARE(second.reply, Reply.chopped(2) + QByteArray(2, '\0'));
        QCOMPARE(second.framing, rtu::Framing::Mbap);
        QCOMPARE(peer.received, hex("00 02 00 00 00 06 01 04 01 01 00 02"));
        QCOMPARE(rtu::mbapRequest(3, Search), hex("00 03 00 00 00 06 01 06 0C 01 00 01"));
    }

    // A reply with another transaction id, protocol or unit id is stray: never in the buffer,
    // so the exchange times out; one split over segments is read whole.
    void modbusTcpStray_data()
    {
        QTest::addColumn<int>("transactionShift");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("unit");
        QTest::newRow("other transaction") << 1 << 0 << 1;
        QTest::newRow("other protocol") << 0 << 1 << 1;
        QTest::newRow("other unit") << 0 << 0 << 2;
    }
    void modbusTcpStray()
    {
        QFETCH(int, transactionShift);
        QFETCH(int, protocol);
        QFETCH(int, unit);
        Peer peer;
        rtu::SerialComm port;
        QVERIFY(openOn(port, peer.address("modbus-tcp")));
        QSignalSpy stray(&port, &rtu::SerialComm::strayReceived);
        rtu::Exchanger exchanger(port.port());
        exchanger.setTimeoutMs(150);
        exchanger.setRetries(0);
        peer.answer = [&](const QByteArray &adu) {
            const quint16 id = quint16(((quint8(adu[0]) << 8) | quint8(adu[1])) + transactionShift);
            const QByteArray reply = mbapReply(id, quint8(unit), hex("04 04 09 C4 FF 38"), quint16(protocol));
            peer.sendInPieces({reply.left(4), reply.mid(4)}, 30);
        };
        const rtu::ExchangeRecord outcome = exchanger.run(rtu::RequestKind::RegisterRead, Request);
        QCOMPARE(outcome.verdict, rtu::ReplyVerdict::Missing);
        QCOMPARE(stray.count(), 1);
        QCOMPARE(stray.first().first().toByteArray().size(), 13);
        QCOMPARE(port.inBufferCount(), 0);
    }

    void refusedAtOnce()
    {
        quint16 closed = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            closed = probe.serverPort();
        }
        rtu::Port port;
        QElapsedTimer clock;
        clock.start();
        QString why;
        QVERIFY(!rtu::openPortByName(port, QStringLiteral("tcp://127.0.0.1:%1").arg(closed), QString(), {}, &why));
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(port.failure(), rtu::LinkFailure::Refused);
        QVERIFY2(why.endsWith(QLatin1String("connection refused")), qPrintable(why));
        QVERIFY(port.error().contains(QStringLiteral("拒绝连接")));
    }

    // A listener whose queue is full lets a connect hang: it is given up after 3 s.
    void connectGivesUpAfterThreeSeconds()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0);
        QVERIFY(::listen(listener, 0) == 0);
        socklen_t length = sizeof at;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&at), &length);
        const QString address = QStringLiteral("tcp://127.0.0.1:%1").arg(ntohs(at.sin_port));
        // Connections nobody accepts fill the queue.
        std::vector<std::unique_ptr<QTcpSocket>> fillers;
        for (int i = 0; i < 4; ++i) {
            fillers.push_back(std::make_unique<QTcpSocket>());
            fillers.back()->connectToHost(QHostAddress::LocalHost, ntohs(at.sin_port));
            fillers.back()->waitForConnected(300);
        }
        rtu::SerialComm port;
        QElapsedTimer clock;
        clock.start();
        const bool opened = openOn(port, address);
        const qint64 took = clock.elapsed();
        ::close(listener);
        if (opened)
            QSKIP("this system completes connections beyond the listen queue");
        QCOMPARE(port.lastOpenFailure(), rtu::LinkFailure::TimedOut);
        QVERIFY2(took >= 2900 && took < 4000, qPrintable(QString::number(took)));
    }

    // The peer closes in the middle of a reply: the port is lost, with the reason, and the
    // exchange ends as on a lost serial line.
    void peerClosesInTheReply()
    {
        Peer peer;
        rtu::SerialComm port;
        QVERIFY(openOn(port, peer.address()));
        QSignalSpy lost(&port, &rtu::SerialComm::portLost);
        rtu::Exchanger exchanger(port.port());
        exchanger.setTimeoutMs(1000);
        peer.answer = [&](const QByteArray &) {
            peer.client->write(Reply.left(4));
            peer.client->flush();
            QTimer::singleShot(30, peer.client, [&] { peer.client->close(); });
        };
        const rtu::ExchangeRecord outcome = exchanger.run(rtu::RequestKind::RegisterRead, Request);
        QVERIFY(outcome.portLost);
        QCOMPARE(lost.count(), 1);
        QVERIFY2(lost.first().first().toString().contains(peer.address()), qPrintable(lost.first().first().toString()));
        QVERIFY(!port.portOpen());
    }

    // How the peer ends the connection is said, to the window in its words and to the tool by
    // its kind: a close (FIN), a reset (RST), or words and a close, as ser2net refuses a second
    // client ("Port already in use").
    void peerEndsTheConnection_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<rtu::LinkFailure>("kind");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("toolSays");
        QTest::newRow("close") << "close" << rtu::LinkFailure::ClosedByPeer << QStringLiteral("%1 关闭了连接，串口已关闭")
                               << QStringLiteral("closed by the peer");
        QTest::newRow("reset") << "reset" << rtu::LinkFailure::Reset << QStringLiteral("%1 重置了连接，串口已关闭")
                               << QStringLiteral("reset by the peer");
        QTest::newRow("words, then close")
            << "words" << rtu::LinkFailure::Refused
            << QStringLiteral("%1 拒绝了连接（它说：“Port already in use”），串口已关闭")
            << QStringLiteral("refused by the peer");
        QTest::newRow("words, then reset")
            << "words reset" << rtu::LinkFailure::Refused
            << QStringLiteral("%1 拒绝了连接（它说：“Port already in use”），串口已关闭")
            << QStringLiteral("refused by the peer");
    }
    void peerEndsTheConnection()
    {
        QFETCH(QString, how);
        QFETCH(rtu::LinkFailure, kind);
        QFETCH(QString, said);
        QFETCH(QString, toolSays);
        Peer peer;
        rtu::SerialComm port;
        QVERIFY(openOn(port, peer.address()));
        QSignalSpy lost(&port, &rtu::SerialComm::portLost);
        rtu::Exchanger exchanger(port.port());
        exchanger.setTimeoutMs(1000);
        exchanger.setRetries(0);
        peer.answer = [&](const QByteArray &) {
            if (how.startsWith(QLatin1String("words")))
                peer.client->write("Port already in use\r\n");
            peer.client->flush();
            if (how.endsWith(QLatin1String("reset"))) {
                const linger now{1, 0};
                ::setsockopt(int(peer.client->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
                peer.client->abort();
            } else {
                peer.client->close();
            }
        };
        // The words may end the exchange as a reply before the end comes.
        const rtu::ExchangeRecord outcome = exchanger.run(rtu::RequestKind::RegisterRead, Request);
        QVERIFY(!outcome.ok());
        QTRY_COMPARE(lost.count(), 1);
        QCOMPARE(lost.first().first().toString(), said.arg(peer.address()));
        QCOMPARE(port.lastOpenFailure(), kind);
        QVERIFY2(rtu::linkLossText(kind).startsWith(toolSays), qPrintable(rtu::linkLossText(kind)));
    }

    // Lost, and back once the device server listens again, without a touch.
    void watcherReconnects()
    {
        auto peer = std::make_unique<Peer>();
        const quint16 number = peer->server.serverPort();
        const QString address = peer->address();
        ProgramDir dir;
        QVERIFY(dir.write(QStringLiteral("ports.set"), "4," + address.toLatin1() + "\r\n"));
        rtu::SerialComm port;
        port.setProgramDir(dir.path());
        QVERIFY(port.setCommPort(4));
        QCOMPARE(port.deviceName(), address);
        rtu::LinkWatcher watcher(port);
        QSignalSpy events(&watcher, &rtu::LinkWatcher::linkEvent);
        port.setPortOpen(true);
        QVERIFY(port.portOpen());
        QTRY_VERIFY(peer->client);
        peer.reset();
        QTRY_COMPARE(events.count(), 1);
        const auto lost = events.at(0).at(0).value<rtu::LinkEvent>();
        QCOMPARE(lost.text, QStringLiteral("串口已断开"));
        QCOMPARE(lost.device, address);
        QVERIFY(watcher.waiting());
        rtu::WaitMs(1200); // a try or two meets a refusal
        QVERIFY(!port.portOpen());

        Peer back;
        back.server.close();
        QVERIFY(back.server.listen(QHostAddress::LocalHost, number));
        QTRY_COMPARE_WITH_TIMEOUT(events.count(), 2, 3000);
        QCOMPARE(events.at(1).at(0).value<rtu::LinkEvent>().text, QStringLiteral("串口已重新连接"));
        QVERIFY(port.portOpen());
        port.output(Request);
        QTRY_COMPARE(back.received, Request);
    }
};

QTEST_GUILESS_MAIN(TestNetLink)
#include "tst_netlink.moc"
