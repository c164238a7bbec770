// SPDX-License-Identifier: GPL-3.0-or-later
// Closing frmMain while a handler waits: the wait gives up, the port closes, the window is not
// deleted under the handler and the program is told to end.
#include "app/mainwindow.h"
#include "mscomm/waitms.h"
#include "programdir.h"
#include "ptypair.h"
#include "recordingprompt.h"
#include "scripteddialog.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class TestShutdown : public QObject {
    Q_OBJECT
private slots:
    void closeDuringWait();
};

void TestShutdown::closeDuringWait()
{
    testsupport::ProgramDir dir;
    testsupport::PtyPair pty;
    dir.writeDefaults(1, pty.slavePath());
    testsupport::RecordingPrompt prompt;
    app::UserTable users;
    auto *window = new app::MainWindow(dir.path(), prompt, users, new testsupport::ScriptedDialog);
    QVERIFY(window->startUp());
    QVERIFY(window->context().port->portOpen());
    window->show();
    QSignalSpy closed(window, &app::MainWindow::closed);
    QPointer<app::MainWindow> alive(window);

    QTimer::singleShot(50, window, &QWidget::close);
    QElapsedTimer clock;
    clock.start();
    const bool waited = rtu::WaitMs(20000);
    QVERIFY(!waited);
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(closed.count(), 1);
    QVERIFY(alive);
    QVERIFY(!window->isVisible());
    QVERIFY(!window->context().port->portOpen());
    QVERIFY(rtu::isQuitting());
    delete window;
    rtu::setQuitting(false);
}

QTEST_MAIN(TestShutdown)
#include "tst_shutdown.moc"
