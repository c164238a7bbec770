// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A main window whose port is the slave end of a pty pair, and the module played by the test
// on the master end: the test sees every request byte and answers with any bytes (whole, in
// pieces, short, late or not at all). Message boxes and file dialogs are answered by the test.
// GUI tests only.

#include "app/mainwindow.h"
#include "kit/boxes.h"
#include "mscomm/formtimer.h"
#include "programdir.h"
#include "ptypair.h"
#include "recordingprompt.h"
#include "scripteddialog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

namespace testsupport {

struct PtyWindow {
    // modSet is the content of ModSet.set; a window not started has its port closed.
    explicit PtyWindow(const QByteArray &modSet = "10,1,16,2\r\n", bool startUp = true)
    {
        dir.writeDefaults(1, pty.slavePath(), 19200, modSet);
        dialog = new ScriptedDialog;
        window = std::make_unique<app::MainWindow>(dir.path(), prompt, users, dialog);
        if (startUp)
            started = window->startUp();
    }

    template <class T = QWidget> T *named(const QString &name) const
    {
        return kit::control<T>(window.get(), name);
    }
    QLineEdit *box(const QString &name) const { return named<QLineEdit>(name); }
    void set(const QString &name, const QString &text) const { box(name)->setText(text); }
    void click(const QString &name) const { named<QPushButton>(name)->click(); }

    // The text of any text box, exactly as the program left it.
    QString text(const QString &name) const { return kit::boxText(window.get(), name); }
    // Multi-line boxes with the line ends as the program wrote them, CR LF or not.
    QString lines(const QString &name) const { return text(name).remove(QLatin1Char('\r')); }
    QString sn() const { return lines(QStringLiteral("txtSn")); }
    QString command() const { return lines(QStringLiteral("txtCommand")); }
    QString state() const { return text(QStringLiteral("txtState")); }
    QString counter() const { return named<QLabel>(QStringLiteral("lblCounter"))->text(); }
    QString value(int group, int k) const
    {
        return text(kit::indexedName(QStringLiteral("txtValue%1").arg(group), k));
    }
    QColor colour(int group, int k) const
    {
        return kit::textColor(box(kit::indexedName(QStringLiteral("txtValue%1").arg(group), k)));
    }
    // The status image in front: the one raised last among its siblings.
    QString frontImage() const
    {
        QString front;
        for (QObject *child : named(QStringLiteral("imgConnected"))->parent()->children())
            if (child->objectName().contains(QLatin1String("Connected"))
                || child->objectName() == QLatin1String("ImgYellow"))
                front = child->objectName();
        return front;
    }

    rtu::FormTimer *timer(const QString &name) const { return named<rtu::FormTimer>(name); }
    rtu::LinkState &link() const { return window->state(); }
    rtu::SerialComm *port() const { return window->context().port; }

    // The five request boxes of Frame10.
    void setRequest(const QString &station, const QString &function, const QString &start,
                    const QString &count, const QString &channel) const
    {
        set(QStringLiteral("txtStationID"), station);
        set(QStringLiteral("txtFunID"), function);
        set(QStringLiteral("txtStartID"), start);
        set(QStringLiteral("txtDataLength"), count);
        set(QStringLiteral("txtChannel"), channel);
    }

    // The request bytes the window wrote: n bytes, or what came before timeoutMs. The event
    // loop runs meanwhile, since the port writes from it. Not with recordRequests().
    QByteArray receive(int n, int timeoutMs = 2000)
    {
        QByteArray got;
        QDeadlineTimer deadline(timeoutMs);
        while (got.size() < n && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            got += pty.read(5, 5);
        }
        return got;
    }
    // Whatever the window writes within ms: used to show that nothing is sent.
    QByteArray receiveFor(int ms) { return receive(1 << 20, ms); }

    // The module's answer.
    void reply(const QByteArray &bytes) { pty.write(bytes); }
    // The bytes in pieces of the given sizes, gapMs apart, from the event loop.
    void replyInPieces(const QByteArray &bytes, const QList<int> &sizes, int gapMs)
    {
        int at = 0;
        int delay = 0;
        for (int size : sizes) {
            const QByteArray piece = bytes.mid(at, size);
            QTimer::singleShot(delay, window.get(), [this, piece] { pty.write(piece); });
            at += size;
            delay += gapMs;
        }
    }

    // From now on every 8-byte request the window writes goes into requests and to onRequest,
    // polled from the event loop, which runs inside the window's waits.
    void recordRequests()
    {
        QObject::connect(&poll, &QTimer::timeout, [this] { takeRequests(); });
        poll.start(1);
    }

    PtyPair pty;
    ProgramDir dir;
    RecordingPrompt prompt;
    app::UserTable users;
    ScriptedDialog *dialog = nullptr; // owned by the window
    std::unique_ptr<app::MainWindow> window;
    bool started = false;

    QList<QByteArray> requests;
    // Runs for every request as it arrives. Clicks that wait must be posted (QTimer), since the
    // poll that calls this does not run again until it returns.
    std::function<void(const QByteArray &request)> onRequest;

private:
    void takeRequests()
    {
        pending += pty.read(0, 0);
        while (pending.size() >= 8) {
            const QByteArray request = pending.left(8);
            pending.remove(0, 8);
            requests << request;
            if (onRequest)
                onRequest(request);
        }
    }

    QTimer poll;
    QByteArray pending;
};

} // namespace testsupport
