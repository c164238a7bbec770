// SPDX-License-Identifier: GPL-3.0-or-later
// The address frame of the main window against a real pty: the test plays the module on the
// master end, so it sees the exact bytes sent and can answer with any reply.

#include "hex.h"
#include "mscomm/formtimer.h"
#include "ptywindow.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <memory>

using namespace testsupport;

namespace {

// Plays the module on the master end of a pty while clicking the window's two address buttons,
// then checks the bytes sent, the texts, the timers and the stored command state. A test first
// prepares the boxes and clicks, since the click sets the expected reply length and the receive
// threshold; only then does it read the request and write a reply. Replies are handled through the
// event loop, so tests wait for a visible change before checking the rest. Boxes, images and
// timers are given other values beforehand, so that an unchanged one can be told from one that was
// written.
const QString ChannelMessage = QStringLiteral("请指定正确的模块及通道编号");
const QString AddressMessage = QStringLiteral("设备地址必须是0到255之间的数字，请检查后再操作");
// An address reply fills these four boxes together. The tests compare them with QStringList(4,
// ...), so a name added here needs that count changed too.
const QStringList AddressBoxes = {QStringLiteral("txtCurrentAdd"), QStringLiteral("txtStationID"),
                                  QStringLiteral("txtObjStationID"), QStringLiteral("txtSta")};

} // namespace

// Qt Test calls init() and cleanup() around each data row, not just each test, so every row gets a
// new window and pty and no state carries over.
class TestAddressPanel : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void readRequestIgnoresTheBoxes();
    void readReply_data();
    void readReply();
    void changeRequest_data();
    void changeRequest();
    void changeEchoOnlyShown();
    void channelBox_data();
    void channelBox();
    void closedPortSendsNothing();

private:
    QLineEdit *box(const QString &name) const { return kit::control<QLineEdit>(w_->window.get(), name); }
    // Index 0 holds the present address, which becomes the first byte of the change request; index
    // 1 holds the new address, which becomes its sixth byte.
    QLineEdit *setId(int k) const { return box(kit::indexedName(QStringLiteral("txtSetID"), k)); }
    rtu::FormTimer *timer(const char *name) const
    {
        return kit::control<rtu::FormTimer>(w_->window.get(), QString::fromLatin1(name));
    }
    void click(const char *name) const
    {
        kit::control<QAbstractButton>(w_->window.get(), QString::fromLatin1(name))->click();
    }
    QString state() const
    {
        return kit::control<QPlainTextEdit>(w_->window.get(), QStringLiteral("txtState"))->toPlainText();
    }
    // The one of the three stacked images that was brought to the front last.
    QString frontImage() const;
    bool groupOneRed() const;
    void fillAddressBoxes(const QString &text) const;
    QStringList addressBoxTexts() const;
    // Answers the pending request and waits until the dispatcher has shown it.
    void reply(const QByteArray &bytes);

    // Set only between init() and cleanup(). The helpers dereference it unchecked, so they must
    // not be called outside a test.
    std::unique_ptr<PtyWindow> w_;
};

void TestAddressPanel::init()
{
    // Not started: these tests are about the frame, not the start-up, so the port is opened
    // directly.
    w_ = std::make_unique<PtyWindow>("1,1,2,2\r\n", false);
    // A failed check in init() makes Qt Test skip the test function, so no test runs against a
    // port that did not open.
    QVERIFY(w_->pty.isValid());
    rtu::SerialComm *port = w_->port();
    port->setCommPort(1);
    port->setSettings(QStringLiteral("19200,N,8,1"));
    port->setPortOpen(true);
    QVERIFY2(port->portOpen(), qPrintable(port->lastOpenError()));
    // Both buttons refuse to send when this box is empty, not a number or drops to 0, so a valid
    // channel is the default for all tests but channelBox().
    box(QStringLiteral("txtObjChnid"))->setText(QStringLiteral("1"));
}

void TestAddressPanel::cleanup()
{
    w_.reset();
}

QString TestAddressPanel::frontImage() const
{
    const QStringList images = {QStringLiteral("imgConnected"), QStringLiteral("ImgYellow"),
                                QStringLiteral("imgNotConnected")};
    QWidget *any = kit::control<QWidget>(w_->window.get(), images.first());
    // raise() moves a widget to the end of its parent's children.
    const QObjectList siblings = any->parentWidget()->children();
    // Walking from the end, the first match is the image raised last. The index is signed, so the
    // loop can end at -1.
    for (qsizetype k = siblings.size() - 1; k >= 0; --k)
        if (images.contains(siblings[k]->objectName()))
            return siblings[k]->objectName();
    return {};
}

bool TestAddressPanel::groupOneRed() const
{
    // Each of the 16 boxes must be pure red; a single one in another colour gives false.
    for (int k = 0; k <= 15; ++k)
        if (kit::textColor(box(kit::indexedName(QStringLiteral("txtValue1"), k))) != QColor(255, 0, 0))
            return false;
    return true;
}

void TestAddressPanel::fillAddressBoxes(const QString &text) const
{
    for (const QString &name : AddressBoxes)
        box(name)->setText(text);
}

QStringList TestAddressPanel::addressBoxTexts() const
{
    QStringList texts;
    for (const QString &name : AddressBoxes)
        texts << box(name)->text();
    return texts;
}

// Returns once the bytes are written, so callers wait with a QTRY macro for the window to catch
// up. A failed QVERIFY here leaves only this helper: the test is marked as failed but runs on.
void TestAddressPanel::reply(const QByteArray &bytes)
{
    QVERIFY(w_->pty.write(bytes));
}

void TestAddressPanel::readRequestIgnoresTheBoxes()
{
    // None of these texts matches the FA that starts the frame, and one is no number, so a request
    // that used the boxes would differ or be refused.
    box(QStringLiteral("txtStationID"))->setText(QStringLiteral("7"));
    setId(0)->setText(QStringLiteral("9"));
    setId(1)->setText(QStringLiteral("not a number"));
    // Both timers are started first, otherwise finding them stopped after the click would prove
    // nothing.
    timer("Timer7")->setEnabled(true);
    timer("Timer2")->setEnabled(true);

    click("cmdReadAdd");

    QCOMPARE(w_->pty.readExactly(8), hex("FA 25 02 00 00 01 99 FE"));
    // A second read that stays empty shows that the eight bytes were all that was sent.
    QCOMPARE(w_->pty.read(200), QByteArray());
    // Sent frames are shown with a blank after each byte, received ones with a blank before each
    // byte.
    QCOMPARE(box(QStringLiteral("txtCommand"))->text(), QStringLiteral("FA 25 02 00 00 01 99 FE "));
    // CommandKind is 16 for a read and 15 for a change, and it is set even when the request is
    // then refused.
    QCOMPARE(w_->window->state().CommandKind, qint16(16));
    QCOMPARE(w_->window->state().ReplyLength, qint16(7));
    // One less than the reply length of 7, whereas a change request uses 8 for both.
    QCOMPARE(w_->window->context().port->rThreshold(), 6);
    // As in MSComm, mode 1 is binary input; replies hold bytes such as 00 and FA that are not
    // text.
    QCOMPARE(w_->window->context().port->inputMode(), 1);
    QVERIFY(!timer("Timer7")->enabled());
    QVERIFY(!timer("Timer2")->enabled());
    QVERIFY(groupOneRed());
    QCOMPARE(frontImage(), QStringLiteral("imgConnected"));
    QVERIFY(w_->prompt.calls.isEmpty());
}

void TestAddressPanel::readReply_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("stateText");
    QTest::addColumn<QString>("address"); // empty: the boxes keep their texts
    QTest::newRow("FA250205 address 5")
        << hex("FA 25 02 05 00 00 00") << QStringLiteral(" FA 25 02 05 00 00 00") << QStringLiteral("5");
    QTest::newRow("FA2502FA address 250")
        << hex("FA 25 02 FA 12 34 56") << QStringLiteral(" FA 25 02 FA 12 34 56") << QStringLiteral("250");
    QTest::newRow("FA250200 address 0 without leading zeros")
        << hex("FA 25 02 00 00 00 00") << QStringLiteral(" FA 25 02 00 00 00 00") << QStringLiteral("0");
    // A5 is 25 with the top bit set, the Modbus mark of an error reply. Its fourth byte is 05, yet
    // that must not reach the boxes.
    QTest::newRow("FAA5 error reply only shown")
        << hex("FA A5 02 05 00 00 00") << QStringLiteral(" FA A5 02 05 00 00 00") << QString();
    // Eight bytes arrive but only the expected seven are shown; the address is the fourth byte,
    // 09.
    QTest::newRow("FA25020500000011 extra bytes dropped")
        << hex("FA 25 02 09 00 00 00 11") << QStringLiteral(" FA 25 02 09 00 00 00") << QStringLiteral("9");
    // A reply that is too short empties the state box and leaves the addresses alone.
    QTest::newRow("FA250205 0000 six of seven bytes empty")
        << hex("FA 25 02 05 00 00") << QString() << QString();
}

void TestAddressPanel::readReply()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, stateText);
    QFETCH(QString, address);
    fillAddressBoxes(QStringLiteral("old"));
    setId(0)->setText(QStringLiteral("3"));
    setId(1)->setText(QStringLiteral("4"));
    click("cmdReadAdd");
    // Takes the request off the master end and makes sure it was sent before the module answers.
    QCOMPARE(w_->pty.readExactly(8).size(), 8);
    // Must follow the click, which clears this box itself; now only the reply can replace the
    // text.
    kit::control<QPlainTextEdit>(w_->window.get(), QStringLiteral("txtState"))->setPlainText(QStringLiteral("before"));
    // The click has already raised imgConnected, so without this the wait below would succeed
    // before the reply was handled.
    kit::bringToFront(w_->window.get(), QStringLiteral("ImgYellow"));

    reply(bytes);

    // The only check that waits. Those after it rely on the texts being in place by the time the
    // image comes forward.
    QTRY_COMPARE(frontImage(), QStringLiteral("imgConnected"));
    QCOMPARE(state(), stateText);
    const QString expected = address.isEmpty() ? QStringLiteral("old") : address;
    QCOMPARE(addressBoxTexts(), QStringList(4, expected));
    QCOMPARE(setId(0)->text(), QStringLiteral("3"));
    QCOMPARE(setId(1)->text(), QStringLiteral("4"));
    QVERIFY(w_->prompt.calls.isEmpty());
}

void TestAddressPanel::changeRequest_data()
{
    QTest::addColumn<QString>("present");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QByteArray>("frame"); // empty: refused
    QTest::newRow("01060B000002 1 to 2") << "1" << "2" << hex("01 06 0B 00 00 02 0A 2F");
    // Fractions are rounded down, not to the nearest: 2.9 gives 2, and -0.5 gives -1, which is out
    // of range. Cutting off the fraction would turn -0.5 into a valid 0.
    QTest::newRow("2.9 sent as 2") << "1" << "2.9" << hex("01 06 0B 00 00 02 0A 2F");
    QTest::newRow("0 sent unchanged") << "1" << "0" << hex("01 06 0B 00 00 00 8B EE");
    QTest::newRow("250 sent unchanged") << "1" << "250" << hex("01 06 0B 00 00 FA 0B AD");
    QTest::newRow("255 255 top of range") << "255" << "255" << hex("FF 06 0B 00 00 FF DE 70");
    QTest::newRow("blanks around accepted") << " 1 " << " 2 " << hex("01 06 0B 00 00 02 0A 2F");
    QTest::newRow("256 refused") << "1" << "256" << QByteArray();
    QTest::newRow("-1 refused") << "-1" << "2" << QByteArray();
    QTest::newRow("-0.5 drops to -1 refused") << "1" << "-0.5" << QByteArray();
    QTest::newRow("letters refused") << "abc" << "2" << QByteArray();
    QTest::newRow("empty refused") << "1" << "" << QByteArray();
    QTest::newRow("hex refused") << "0x01" << "2" << QByteArray();
}

void TestAddressPanel::changeRequest()
{
    QFETCH(QString, present);
    QFETCH(QString, next);
    QFETCH(QByteArray, frame);
    box(QStringLiteral("txtCommand"))->setText(QStringLiteral("previous"));
    timer("Timer7")->setEnabled(true);
    timer("Timer2")->setEnabled(true);
    setId(0)->setText(present);
    setId(1)->setText(next);

    click("cmdChangeID");

    // The kind, the timers and the red values change before the addresses are judged, so these
    // checks hold for refused rows too.
    QCOMPARE(w_->window->state().CommandKind, qint16(15));
    QVERIFY(!timer("Timer7")->enabled());
    QVERIFY(!timer("Timer2")->enabled());
    QVERIFY(groupOneRed());
    // A refusal shows one warning, sends nothing and leaves the command box and both inputs as
    // they were.
    if (frame.isEmpty()) {
        QCOMPARE(w_->prompt.calls.size(), 1);
        QCOMPARE(w_->prompt.calls[0].title, QStringLiteral("系统提示"));
        QCOMPARE(w_->prompt.calls[0].text, AddressMessage);
        QCOMPARE(w_->prompt.calls[0].icon, kit::PromptIcon::Warning);
        QCOMPARE(w_->pty.read(200), QByteArray());
        QCOMPARE(box(QStringLiteral("txtCommand"))->text(), QStringLiteral("previous"));
        QCOMPARE(setId(0)->text(), present);
        QCOMPARE(setId(1)->text(), next);
        return;
    }
    QVERIFY(w_->prompt.calls.isEmpty());
    QCOMPARE(w_->pty.readExactly(8), frame);
    QCOMPARE(box(QStringLiteral("txtCommand"))->text(), QString::fromLatin1(frame.toHex(' ').toUpper() + ' '));
    // The module echoes the request, so the reply is as long as the frame sent.
    QCOMPARE(w_->window->state().ReplyLength, qint16(8));
    QCOMPARE(w_->window->context().port->rThreshold(), 8);
}

void TestAddressPanel::changeEchoOnlyShown()
{
    fillAddressBoxes(QStringLiteral("1"));
    setId(0)->setText(QStringLiteral("1"));
    setId(1)->setText(QStringLiteral("2"));
    click("cmdChangeID");
    QCOMPARE(w_->pty.readExactly(8), hex("01 06 0B 00 00 02 0A 2F"));
    kit::bringToFront(w_->window.get(), QStringLiteral("ImgYellow"));

    // An echo that looks like an address reply must not count as one.
    reply(hex("01 25 0B 07 00 02 0A 2F"));

    QTRY_COMPARE(state(), QStringLiteral(" 01 25 0B 07 00 02 0A 2F"));
    QCOMPARE(frontImage(), QStringLiteral("imgConnected"));
    QCOMPARE(addressBoxTexts(), QStringList(4, QStringLiteral("1")));
    QCOMPARE(setId(0)->text(), QStringLiteral("1"));
}

void TestAddressPanel::channelBox_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<bool>("sent");
    // The number is rounded down and only 0 is refused, so 0.5 fails while -1 passes. The channel
    // never appears in the frame.
    QTest::newRow("read 0.5 drops to 0 refused") << "cmdReadAdd" << "0.5" << false;
    QTest::newRow("read 0 refused") << "cmdReadAdd" << "0" << false;
    QTest::newRow("read -1 passes") << "cmdReadAdd" << "-1" << true;
    QTest::newRow("read 01 passes") << "cmdReadAdd" << "01" << true;
    QTest::newRow("read letters refused") << "cmdReadAdd" << "x" << false;
    QTest::newRow("read empty refused") << "cmdReadAdd" << "" << false;
    QTest::newRow("change 0.5 refused") << "cmdChangeID" << "0.5" << false;
    QTest::newRow("change -1 passes") << "cmdChangeID" << "-1" << true;
    QTest::newRow("change letters refused") << "cmdChangeID" << "1a" << false;
}

void TestAddressPanel::channelBox()
{
    QFETCH(QString, button);
    QFETCH(QString, channel);
    QFETCH(bool, sent);
    box(QStringLiteral("txtObjChnid"))->setText(channel);
    setId(0)->setText(QStringLiteral("1"));
    setId(1)->setText(QStringLiteral("2"));
    kit::control<QPlainTextEdit>(w_->window.get(), QStringLiteral("txtState"))->setPlainText(QStringLiteral("old"));
    timer("Timer7")->setEnabled(true);
    timer("Timer2")->setEnabled(true);
    const bool read = button == QLatin1String("cmdReadAdd");

    click(qPrintable(button));

    // These take effect whether or not the channel box lets the request go.
    QCOMPARE(w_->window->state().CommandKind, qint16(read ? 16 : 15));
    QVERIFY(!timer("Timer7")->enabled());
    QVERIFY(!timer("Timer2")->enabled());
    QCOMPARE(state(), QString());
    QVERIFY(groupOneRed());
    if (sent) {
        QVERIFY(w_->prompt.calls.isEmpty());
        QCOMPARE(w_->pty.readExactly(8), read ? hex("FA 25 02 00 00 01 99 FE") : hex("01 06 0B 00 00 02 0A 2F"));
        return;
    }
    // Unlike the address warning, this message has no title. It comes before any frame is built,
    // so CommandText is empty.
    QCOMPARE(w_->prompt.calls.size(), 1);
    QCOMPARE(w_->prompt.calls[0].title, QString());
    QCOMPARE(w_->prompt.calls[0].text, ChannelMessage);
    QCOMPARE(w_->prompt.calls[0].buttons, kit::PromptButtons::Ok);
    QCOMPARE(w_->window->state().CommandText, QString());
    QCOMPARE(w_->pty.read(200), QByteArray());
}

void TestAddressPanel::closedPortSendsNothing()
{
    w_->window->context().port->setPortOpen(false);
    // A threshold other than 6 shows that the click sets it even with the port closed.
    w_->window->context().port->setRThreshold(1);

    click("cmdReadAdd");

    QCOMPARE(frontImage(), QStringLiteral("imgNotConnected"));
    // The request is still built and shown, and the reply length set; only the sending is left
    // out, and the operator sees the image change instead of a prompt.
    QCOMPARE(box(QStringLiteral("txtCommand"))->text(), QStringLiteral("FA 25 02 00 00 01 99 FE "));
    QCOMPARE(w_->window->state().ReplyLength, qint16(7));
    QCOMPARE(w_->window->context().port->rThreshold(), 6);
    QCOMPARE(w_->pty.read(200), QByteArray());
    QVERIFY(w_->prompt.calls.isEmpty());
}

// The window is made of widgets, which need the QApplication that this macro creates;
// QTEST_GUILESS_MAIN would not provide one.
QTEST_MAIN(TestAddressPanel)
#include "tst_addresspanel.moc"
