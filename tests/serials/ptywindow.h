#pragma once
// A started main window whose port is the slave end of a pty pair; the test plays the module
// on the master end, so it sees every request byte and can answer with any reply (short, in
// pieces, unanswered).

#include "app/mainwindow.h"
#include "programdir.h"
#include "ptypair.h"
#include "recordingprompt.h"
#include "scripteddialog.h"
#include "serials/serialspanel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <memory>

namespace serialstest {

struct PtyWindow {
    explicit PtyWindow(const QByteArray &modSet = "10,1,16,2\r\n")
    {
        dir.writeDefaults(1, pty.slavePath(), 19200, modSet);
        dialog = new testsupport::ScriptedDialog;
        window = std::make_unique<app::MainWindow>(dir.path(), prompt, users, dialog);
        started = window->startUp();
        panel = window->findChild<serials::SerialsPanel *>();
    }

    template <class T = QWidget> T *named(const QString &name) const
    {
        return kit::control<T>(window.get(), name);
    }
    QLineEdit *box(const QString &name) const { return named<QLineEdit>(name); }
    void set(const QString &name, const QString &text) const { box(name)->setText(text); }
    void click(const QString &name) const { named<QPushButton>(name)->click(); }

    // Multi-line boxes with the line ends as the program wrote them, CR LF or not.
    QString text(const QString &name) const
    {
        QWidget *w = named(name);
        QString t;
        if (auto *line = qobject_cast<QLineEdit *>(w))
            t = line->text();
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
            t = plain->toPlainText();
        else if (auto *rich = qobject_cast<QTextEdit *>(w))
            t = rich->toPlainText();
        return t.remove(QLatin1Char('\r'));
    }
    QString sn() const { return text(QStringLiteral("txtSn")); }
    QString command() const { return text(QStringLiteral("txtCommand")); }

    rtu::FormTimer *timer(const QString &name) const { return named<rtu::FormTimer>(name); }
    rtu::LinkState &state() const { return window->state(); }
    rtu::SerialComm *port() const { return window->context().port; }

    // The request bytes the window wrote: n bytes, or what came before timeoutMs. The event
    // loop runs meanwhile, since the port writes from it.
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

    testsupport::PtyPair pty;
    testsupport::ProgramDir dir;
    testsupport::RecordingPrompt prompt;
    app::UserTable users;
    testsupport::ScriptedDialog *dialog = nullptr; // owned by the window
    std::unique_ptr<app::MainWindow> window;
    serials::SerialsPanel *panel = nullptr;
    bool started = false;
};

inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace serialstest
