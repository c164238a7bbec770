// SPDX-License-Identifier: GPL-3.0-or-later
// The reply dispatcher with the real serial component over a pty pair: the test writes the
// module's reply on the master end and watches what the dispatcher shows and hands on.
#include "hex.h"
#include "mscomm/dispatcher.h"
#include "mscomm/serialcomm.h"
#include "programdir.h"
#include "ptypair.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace testsupport;

namespace {

// Drives the dispatcher through a real serial port whose far end is a pty master held by the test.
// A test sets the pending kind, reply length and receive threshold, writes bytes to the master and
// waits for the port's event, which is passed to the dispatcher. The state text, the count of
// connected notices and the recorded handler calls then show what the dispatcher did. init()
// builds port, dispatcher and handlers afresh for each test or data row, and cleanup() takes them
// down in reverse.
const QByteArray Reading = hex("02 04 04 09 C4 FF 38 CA C7");

// One handler call as it happened, so that a test can check both which handler ran and which bytes
// it was given.
struct Call {
    qint16 kind;
    QByteArray reply;
};

} // namespace

class TestDispatcher : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PtyPair> pty_;
    std::unique_ptr<ProgramDir> dir_;
    std::unique_ptr<rtu::SerialComm> port_;
    std::unique_ptr<rtu::ReplyDispatcher> dispatcher_;
    // Shared with the dispatcher, which is built on this object: pending() changes it afterwards
    // and the next reply is judged by the new values.
    rtu::LinkState state_;
    QString stateText_;
    int connectedShown_ = 0;
    int events_ = 0;
    QList<Call> calls_;
    // What the handler of kind 3 returns. False ends the dispatch early, before the connected
    // notice.
    bool kind3Continues_ = true;

    // Sets the pending request as a sender does, then lets the module answer with bytes.
    void pending(qint16 kind, qint16 replyLength, int threshold)
    {
        state_.CommandKind = kind;
        state_.ReplyLength = replyLength;
        port_->setRThreshold(threshold);
    }
    // Returns once the port has raised one more event. The count is taken before the write, so an
    // event that comes quickly is not missed.
    void answer(const QByteArray &bytes)
    {
        const int before = events_;
        QVERIFY(pty_->write(bytes));
        QTRY_COMPARE(events_, before + 1);
    }

private slots:
    void init()
    {
        pty_ = std::make_unique<PtyPair>();
        dir_ = std::make_unique<ProgramDir>();
        QVERIFY(pty_->isValid());
        // Maps port 1 to the slave end of the pty. The file has to exist before the port is
        // opened, since that is where the number gets its device.
        dir_->write(QStringLiteral("ports.set"), "1," + pty_->slavePath().toLocal8Bit() + "\n");
        port_ = std::make_unique<rtu::SerialComm>();
        port_->setProgramDir(dir_->path());
        port_->setCommPort(1);
        port_->setPortOpen(true);
        QVERIFY2(port_->portOpen(), qPrintable(port_->lastOpenError()));
        state_ = {};
        // A marker no reply produces: it tells "text set to empty" apart from "text never
        // touched".
        stateText_ = QStringLiteral("earlier text");
        connectedShown_ = 0;
        events_ = 0;
        calls_.clear();
        kind3Continues_ = true;
        dispatcher_ = std::make_unique<rtu::ReplyDispatcher>(*port_, state_);
        dispatcher_->showStateText = [this](const QString &text) { stateText_ = text; };
        dispatcher_->showConnected = [this] { ++connectedShown_; };
        // Counting and dispatching happen in the same slot call, so when answer() sees the new
        // count the dispatcher has already handled the bytes.
        connect(port_.get(), &rtu::SerialComm::OnComm, dispatcher_.get(), [this] {
            ++events_;
            dispatcher_->onComm();
        });
        // Kinds 0, 7, 10 and 15 are left out on purpose of this list; kindsWithoutHandler() relies
        // on their having no handler.
        for (qint16 kind : {1, 2, 3, 6, 16}) {
            dispatcher_->registerHandler(kind, [this, kind](const QByteArray &reply) {
                calls_.append({kind, reply});
                return kind != 3 || kind3Continues_;
            });
        }
    }
    void cleanup()
    {
        // The dispatcher refers to the port and goes first; the port goes before the pty, so it
        // does not see its device vanish while open.
        dispatcher_.reset();
        port_.reset();
        pty_.reset();
        dir_.reset();
    }

    void reply_data()
    {
        QTest::addColumn<int>("replyLength");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QByteArray>("buffered");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");
        const QString readingText = QStringLiteral(" 02 04 04 09 C4 FF 38 CA C7");
        QTest::newRow("nine-byte reply") << 9 << 9 << Reading << Reading << readingText;
        // 11 bytes arrive and ReplyLength is 9: the handler gets the first 9, and AA BB are
        // discarded.
        QTest::newRow("two extra bytes dropped") << 9 << 9 << Reading + hex("AA BB") << Reading << readingText;
        // The threshold of 5 raises the event with 8 bytes buffered, fewer than the 9 expected.
        // The handler is still called, with an empty reply, and the 8 bytes are dropped.
        QTest::newRow("8 of 9 bytes: empty reply") << 9 << 5 << Reading.left(8) << QByteArray() << QString();
        QTest::newRow("ReplyLength 0 takes all") << 0 << 1 << Reading + hex("AA") << Reading + hex("AA")
                                                 << readingText + QStringLiteral(" AA");
    }
    void reply()
    {
        QFETCH(int, replyLength);
        QFETCH(int, threshold);
        QFETCH(QByteArray, buffered);
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        pending(1, qint16(replyLength), threshold);
        answer(buffered);
        QCOMPARE(stateText_, text);
        QCOMPARE(calls_.size(), 1);
        QCOMPARE(calls_[0].kind, qint16(1));
        QCOMPARE(calls_[0].reply, reply);
        QCOMPARE(connectedShown_, 1);
        // Whatever the reply did not take is gone from the port.
        QCOMPARE(port_->inBufferCount(), 0);
    }

    void stateTextOfTheDocumentedReply()
    {
        pending(1, 9, 9);
        answer(Reading);
        QCOMPARE(stateText_, QStringLiteral(" 02 04 04 09 C4 FF 38 CA C7"));
        // Each byte shows as a blank and two hex digits: 9 * 3 = 27 characters.
        QCOMPARE(stateText_.size(), 27);
    }

    // The first 8 bytes pass the threshold of 5 and are thrown away as an incomplete reply. The
    // ninth then stands alone in the buffer, 1 against a threshold of 5, and raises no event.
    void restOfASplitReplyRaisesNothing()
    {
        pending(1, 9, 5);
        answer(Reading.left(8));
        QCOMPARE(stateText_, QString());
        QSignalSpy more(port_.get(), &rtu::SerialComm::OnComm);
        pty_->write(Reading.right(1));
        // Waits until the byte is really in the port, so that the silence checked next is not just
        // a late arrival.
        QTRY_COMPARE(port_->inBufferCount(), 1);
        QVERIFY(!more.wait(100));
        QCOMPARE(calls_.size(), 1);
    }

    void kindsWithoutHandler_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("10 auto search") << 10;
        QTest::newRow("15 address change") << 15;
        QTest::newRow("0 nothing sent yet") << 0;
        QTest::newRow("7 unknown") << 7;
    }
    // A kind nobody handles still counts as a sign of life: text and connected notice appear, and
    // no handler is called.
    void kindsWithoutHandler()
    {
        QFETCH(int, kind);
        pending(qint16(kind), 8, 8);
        const QByteArray echo = hex("01 06 0B 00 00 05 FA 0F");
        answer(echo);
        QCOMPARE(stateText_, QStringLiteral(" 01 06 0B 00 00 05 FA 0F"));
        QCOMPARE(connectedShown_, 1);
        QVERIFY(calls_.isEmpty());
    }

    void eachKindReachesItsHandler_data()
    {
        QTest::addColumn<int>("kind");
        for (int kind : {1, 2, 3, 6, 16})
            QTest::newRow(qPrintable(QStringLiteral("kind %1").arg(kind))) << kind;
    }
    void eachKindReachesItsHandler()
    {
        QFETCH(int, kind);
        pending(qint16(kind), 9, 9);
        answer(Reading);
        QCOMPARE(calls_.size(), 1);
        QCOMPARE(int(calls_[0].kind), kind);
    }

    // The text is shown even though the handler returns false; only the connected notice is held
    // back.
    void handlerEndingEarlyKeepsTheImage()
    {
        kind3Continues_ = false;
        pending(3, 9, 9);
        answer(Reading);
        QCOMPARE(calls_.size(), 1);
        QCOMPARE(stateText_, QStringLiteral(" 02 04 04 09 C4 FF 38 CA C7"));
        QCOMPARE(connectedShown_, 0);
    }

    // Dispatching a reply does not reset CommandKind, so a second reply without a new request goes
    // to handler 16 again.
    void kindStaysPending()
    {
        pending(16, 9, 9);
        answer(Reading);
        // No new request: the next reply goes to the same handler.
        answer(Reading);
        QCOMPARE(calls_.size(), 2);
        QCOMPARE(calls_[1].kind, qint16(16));
    }

    void otherEventCodesChangeNothing()
    {
        // Bytes buffered with the receive event off; a port event that is not "data received"
        // (no receive event has been raised yet) must not read them.
        pending(1, 9, 0);
        pty_->write(Reading);
        QTRY_COMPARE(port_->inBufferCount(), 9);
        QVERIFY(port_->commEvent() != rtu::SerialComm::ReceiveEvent);
        // Called directly, because a threshold of 0 raises no receive event that would lead here.
        dispatcher_->onComm();
        QCOMPARE(stateText_, QStringLiteral("earlier text"));
        QCOMPARE(connectedShown_, 0);
        QVERIFY(calls_.isEmpty());
        QCOMPARE(port_->inBufferCount(), 9);
    }
};

QTEST_GUILESS_MAIN(TestDispatcher)
#include "tst_dispatcher.moc"
