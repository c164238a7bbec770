// SPDX-License-Identifier: GPL-3.0-or-later
// A register-read request through the whole link (frame codec, serial component, dispatcher)
// to two peers: libmodbus acting as an RTU server, so frames and CRC are checked by a Modbus
// implementation written elsewhere, and the project's module simulator.
#include "hex.h"
#include "mscomm/dispatcher.h"
#include "modbus/framecodec.h"
#include "mscomm/serialcomm.h"
#include "programdir.h"
#include "simprocess.h"

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <modbus/modbus.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// The register read of one channel: address, function 4, channel 1, start 0, count 2.
QByteArray registerRead(quint8 address)
{
    QByteArray frame = QByteArray(1, char(address)) + hex("04 01 00 00 02");
    rtu::putCrc(frame, 5);
    return frame;
}

bool crcHolds(const QByteArray &reply)
{
    if (reply.size() < 3)
        return false;
    const rtu::Crc crc = rtu::Crc16(reply, qint16(reply.size() - 3));
    return quint8(reply[reply.size() - 2]) == crc.CrcLow && quint8(reply[reply.size() - 1]) == crc.CrcHigh;
}

// libmodbus serving one request on the master end of a pty pair, in a thread of its own.
class ModbusPeer {
public:
    explicit ModbusPeer(int address)
    {
        int slave = -1;
        char name[256] = {};
        if (openpty(&master_, &slave, name, nullptr, nullptr) != 0)
            return;
        for (int fd : {master_, slave}) {
            termios raw{};
            tcgetattr(fd, &raw);
            cfmakeraw(&raw);
            tcsetattr(fd, TCSANOW, &raw);
        }
        keepSlave_ = slave;
        slavePath_ = QString::fromLocal8Bit(name);
        // The context never opens a device itself: it is handed the master descriptor.
        ctx_ = modbus_new_rtu("/dev/null", 19200, 'N', 8, 1);
        modbus_set_slave(ctx_, address);
        modbus_set_socket(ctx_, master_);
        modbus_set_indication_timeout(ctx_, 5, 0);
        // Input registers 0x0100 and 0x0101: 25.00 degrees and -2.00 degrees in hundredths.
        mapping_ = modbus_mapping_new_start_address(0, 0, 0, 0, 0, 0, 0x0100, 2);
        mapping_->tab_input_registers[0] = 0x09C4;
        mapping_->tab_input_registers[1] = 0xFF38;
    }
    ~ModbusPeer()
    {
        if (server_.joinable())
            server_.join();
        if (mapping_)
            modbus_mapping_free(mapping_);
        if (ctx_)
            modbus_free(ctx_);
        for (int fd : {master_, keepSlave_})
            if (fd >= 0)
                ::close(fd);
    }

    bool isValid() const { return ctx_ && mapping_; }
    QString slavePath() const { return slavePath_; }

    // Answers the next request; request() then holds what libmodbus received, and
    // received() is negative when libmodbus refused it (a bad CRC, for one).
    void serveOne()
    {
        server_ = std::thread([this] {
            uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
            const int n = modbus_receive(ctx_, query);
            if (n > 0) {
                request_ = QByteArray(reinterpret_cast<const char *>(query), n);
                modbus_reply(ctx_, query, n, mapping_);
            }
            received_ = n;
        });
    }
    int finish()
    {
        server_.join();
        return received_;
    }
    QByteArray request() const { return request_; }

private:
    int master_ = -1;
    int keepSlave_ = -1;
    QString slavePath_;
    modbus_t *ctx_ = nullptr;
    modbus_mapping_t *mapping_ = nullptr;
    std::thread server_;
    QByteArray request_;
    std::atomic<int> received_{0};
};

// The link as the window holds it: component, pending values and dispatcher.
struct Link {
    explicit Link(const QString &device)
    {
        dir.write(QStringLiteral("ports.set"), "1," + device.toLocal8Bit() + "\n");
        port.setProgramDir(dir.path());
        port.setCommPort(1);
        port.setSettings(QStringLiteral("19200,N,8,1"));
        port.setPortOpen(true);
        dispatcher.showStateText = [this](const QString &text) { stateText = text; };
        dispatcher.registerHandler(1, [this](const QByteArray &bytes) {
            reply = bytes;
            ++replies;
            return true;
        });
        QObject::connect(&port, &rtu::SerialComm::OnComm, &dispatcher, &rtu::ReplyDispatcher::onComm);
    }
    // The send steps of a register read of count 2: kind 1, reply and threshold 2 * 2 + 5.
    void send(const QByteArray &frame)
    {
        state.CommandKind = 1;
        state.ReplyLength = 9;
        port.setInputMode(1);
        port.setRThreshold(9);
        port.output(frame);
    }

    ProgramDir dir;
    rtu::SerialComm port;
    rtu::LinkState state;
    rtu::ReplyDispatcher dispatcher{port, state};
    QString stateText;
    QByteArray reply;
    int replies = 0;
};

} // namespace

class TestLinkPeers : public QObject {
    Q_OBJECT
private slots:
    void libmodbusServer_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        // The reading reply of address 2 is the documented example 02 04 04 09 C4 FF 38 CA C7.
        QTest::newRow("020401000002") << 2 << hex("02 04 01 00 00 02 70 04") << hex("02 04 04 09 C4 FF 38 CA C7");
        QTest::newRow("010401000002") << 1 << hex("01 04 01 00 00 02 70 37") << QByteArray();
    }
    void libmodbusServer()
    {
        QFETCH(int, address);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        ModbusPeer peer(address);
        QVERIFY(peer.isValid());
        Link link(peer.slavePath());
        QVERIFY2(link.port.portOpen(), qPrintable(link.port.lastOpenError()));

        const QByteArray frame = registerRead(quint8(address));
        QCOMPARE(frame, request);
        peer.serveOne();
        link.send(frame);
        QTRY_COMPARE(link.replies, 1);
        QVERIFY2(peer.finish() == frame.size(), "libmodbus did not take the request");
        QCOMPARE(peer.request(), frame);

        QCOMPARE(link.reply.size(), 9);
        QCOMPARE(link.reply.left(7), QByteArray(1, char(address)) + hex("04 04 09 C4 FF 38"));
        QVERIFY(crcHolds(link.reply));
        if (!reply.isEmpty())
            QCOMPARE(link.reply, reply);
        QCOMPARE(link.stateText.size(), 27);
        QCOMPARE(link.port.inBufferCount(), 0);
    }

    void simulator()
    {
        ProgramDir data;
        SimProcess sim({QStringLiteral("--baud"), QStringLiteral("19200"), QStringLiteral("--serials"),
                        data.file(QStringLiteral("serials.csv"))});
        if (sim.devicePath().isEmpty())
            QSKIP("the module simulator did not start");
        Link link(sim.devicePath());
        QVERIFY2(link.port.portOpen(), qPrintable(link.port.lastOpenError()));
        link.send(registerRead(1));
        QTRY_COMPARE(link.replies, 1);
        QCOMPARE(link.reply.size(), 9);
        QCOMPARE(link.reply.left(3), hex("01 04 04"));
        QVERIFY(crcHolds(link.reply));
        QCOMPARE(link.stateText.size(), 27);
    }
};

QTEST_GUILESS_MAIN(TestLinkPeers)
#include "tst_linkpeers.moc"
