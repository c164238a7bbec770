// SPDX-License-Identifier: GPL-3.0-or-later
// Reply bytes as any module (or line noise) may send them, through the real path: a real main
// window offscreen, its serial component on a pty, the dispatcher and every feature's handler.
// Each input picks the pending CommandKind, ReplyLength and receive threshold, may put a text
// into one of the boxes the handlers read, and then comes in on the line as the reply.
//
// Input: [kind][length low][length high][threshold][box][text length][text][reply bytes].

#include "ptywindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Every kind a sender sets, and two no sender does.
constexpr qint16 Kinds[] = {0, 1, 2, 3, 6, 10, 15, 16, -1, 300};

// Longer than any reply the tool takes (8 x 255 + 5 bytes for 255 serial numbers), and short
// enough that the pty takes it in one write while the port has not read yet: a longer input
// run with a larger -max_len would leave the write waiting for a reader that never runs.
constexpr size_t MaxReply = 4096;

// The boxes that reply handlers read when a reply comes.
const char *const Boxes[] = {"txtChannel", "txtSensorReadID", "TXTsensorID", "txtChnId",
                             "txtObjSensorid", "txtObjChannelID", "txtSta", "txtObjChnid",
                             "txtObjStationID", "txtStationID", "txtInSN"};

struct Bench : testsupport::PtyWindow {
    int watchFd = -1; // a second descriptor of the slave end: how much the port has not read yet
};

Bench *bench = nullptr;

int unreadOnLine()
{
    int pending = 0;
    return ioctl(bench->watchFd, FIONREAD, &pending) == 0 ? pending : 0;
}

// Lets the port take every byte the line holds and the dispatcher run for it.
void settle()
{
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (unreadOnLine() > 0 && clock.elapsed() < 2000);
    QCoreApplication::processEvents();
}

void stopTimers(QWidget *form)
{
    for (const char *name : {"Timer1", "Timer2", "Timer5", "Timer6", "Timer7"})
        if (auto *timer = form->findChild<rtu::FormTimer *>(QString::fromLatin1(name)))
            timer->setEnabled(false);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto *application = new QApplication(*argc, *argv);
    Q_UNUSED(application);
    bench = new Bench; // started on the pty with ModSet.set "10,1,16,2"
    if (!bench->pty.isValid())
        std::abort();
    rtu::SerialComm *port = bench->window->context().port;
    if (!port->portOpen()) {
        port->setCommPort(1);
        port->setPortOpen(true);
    }
    if (!port->portOpen())
        qFatal("the fuzzer's port does not open: %s", qPrintable(port->lastOpenError()));
    bench->watchFd = ::open(QFile::encodeName(bench->pty.slavePath()).constData(),
                            O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (bench->watchFd < 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 6)
        return 0;
    QWidget *form = bench->window.get();
    rtu::SerialComm *port = bench->window->context().port;
    rtu::LinkState &state = bench->window->state();

    state.CommandKind = Kinds[data[0] % std::size(Kinds)];
    state.ReplyLength = qint16(quint16(data[1] | (data[2] << 8)));
    const int threshold = data[3] % 40;
    const char *boxName = Boxes[data[4] % std::size(Boxes)];
    const size_t textLength = qMin<size_t>(data[5] % 16, size - 6);
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data + 6), qsizetype(textLength));
    const QByteArray reply(reinterpret_cast<const char *>(data + 6 + textLength),
                           qsizetype(qMin(size - 6 - textLength, MaxReply)));

    auto *box = form->findChild<QLineEdit *>(QString::fromLatin1(boxName));
    const QString before = box ? box->text() : QString();
    if (box && data[5] >= 16)
        box->setText(text);

    port->setInBufferCount(0);
    port->setRThreshold(threshold);
    if (!reply.isEmpty() && !bench->pty.write(reply))
        std::abort();
    settle();

    // Whatever the handlers started or left is undone, so each input starts from the same window.
    stopTimers(form);
    port->setInBufferCount(0);
    (void)bench->pty.read(0, 0);
    if (box)
        box->setText(before);
    for (const char *name : {"txtState", "txtSn"})
        if (auto *edit = form->findChild<QPlainTextEdit *>(QString::fromLatin1(name)))
            edit->clear();
    bench->prompt.calls.clear();
    if (!port->portOpen())
        port->setPortOpen(true);
    return 0;
}
