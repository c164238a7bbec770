// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A started main window in a temporary program folder, talking to a qt6400-sim on a pty through
// ports.set, with message boxes and file dialogs answered by the test. GUI tests only.

#include "app/mainwindow.h"
#include "programdir.h"
#include "recordingprompt.h"
#include "scripteddialog.h"
#include "simprocess.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

namespace testsupport {

struct WindowFixture {
    // simArgs are passed to qt6400-sim; modSet is the content of ModSet.set.
    explicit WindowFixture(const QStringList &simArgs = {},
                           const QByteArray &modSet = "10,1,16,2\r\n", int baud = 19200)
        : sim(simArgs + QStringList{QStringLiteral("--baud"), QString::number(baud)})
    {
        dir.writeDefaults(1, sim.devicePath(), baud, modSet);
        dialog = new ScriptedDialog;
        window = std::make_unique<app::MainWindow>(dir.path(), prompt, users, dialog);
        started = window->startUp();
    }

    QWidget *form() const { return window.get(); }
    template <class T = QWidget> T *named(const QString &name) const
    {
        return kit::control<T>(window.get(), name);
    }
    QLineEdit *box(const QString &name) const { return named<QLineEdit>(name); }
    QPushButton *button(const QString &name) const { return named<QPushButton>(name); }
    QString state() const { return named<QPlainTextEdit>(QStringLiteral("txtState"))->toPlainText(); }

    ProgramDir dir;
    SimProcess sim;
    RecordingPrompt prompt;
    app::UserTable users;
    ScriptedDialog *dialog = nullptr; // owned by the window
    std::unique_ptr<app::MainWindow> window;
    bool started = false;
};

} // namespace testsupport
