#pragma once
// A started main window whose port is the slave end of a pty pair, and the module played by the
// test on the master end: every 8-byte request the window writes is recorded and handed to the
// test, which answers with any bytes (whole, in pieces, short, late or not at all).

#include "app/mainwindow.h"
#include "link/formtimer.h"
#include "programdir.h"
#include "ptypair.h"
#include "recordingprompt.h"
#include "scripteddialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

namespace acqtest {

inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

struct PlayedModule {
    PlayedModule()
    {
        dir.writeDefaults(1, pty.slavePath(), 19200, "10,2,16,2\r\n");
        dialog = new testsupport::ScriptedDialog;
        window = std::make_unique<app::MainWindow>(dir.path(), prompt, users, dialog);
        started = window->startUp();
        // Polled from the event loop, which runs inside the window's waits.
        QObject::connect(&poll, &QTimer::timeout, [this] { takeRequests(); });
        poll.start(1);
    }

    template <class T = QWidget> T *named(const QString &name) const
    {
        return kit::control<T>(window.get(), name);
    }
    QLineEdit *box(const QString &name) const { return named<QLineEdit>(name); }
    void set(const QString &name, const QString &text) const { box(name)->setText(text); }
    void click(const QString &name) const { named<QPushButton>(name)->click(); }
    QString text(const QString &name) const { return box(name)->text(); }
    QString value(int group, int k) const
    {
        return text(kit::indexedName(QStringLiteral("txtValue%1").arg(group), k));
    }
    QColor colour(int group, int k) const
    {
        return kit::textColor(box(kit::indexedName(QStringLiteral("txtValue%1").arg(group), k)));
    }
    QString state() const { return named<QPlainTextEdit>(QStringLiteral("txtState"))->toPlainText(); }
    QString counter() const { return named<QLabel>(QStringLiteral("lblCounter"))->text(); }
    rtu::FormTimer *timer(const QString &name) const { return named<rtu::FormTimer>(name); }
    rtu::LinkState &link() const { return window->state(); }
    rtu::SerialComm *port() const { return window->context().port; }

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

    testsupport::PtyPair pty;
    testsupport::ProgramDir dir;
    testsupport::RecordingPrompt prompt;
    app::UserTable users;
    testsupport::ScriptedDialog *dialog = nullptr; // owned by the window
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

} // namespace acqtest
