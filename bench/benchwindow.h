// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A started main window in a program folder of its own whose port 1 is the given device, with
// message boxes and file dialogs answered: what the window's benchmarks measure.

#include "app/mainwindow.h"
#include "kit/formcontext.h"
#include "programdir.h"
#include "recordingprompt.h"
#include "scripteddialog.h"

#include <QString>
#include <memory>

namespace bench {

struct BenchWindow {
    explicit BenchWindow(const QString &device)
    {
        dir.writeDefaults(1, device, 19200, "10,1,16,2\r\n");
        window = std::make_unique<app::MainWindow>(dir.path(), prompt, users, new testsupport::ScriptedDialog);
        started = window->startUp();
        window->show();
    }
    template <class T> T *named(const char *name) const
    {
        return kit::control<T>(window.get(), QLatin1String(name));
    }

    testsupport::ProgramDir dir;
    testsupport::RecordingPrompt prompt;
    app::UserTable users;
    std::unique_ptr<app::MainWindow> window;
    bool started = false;
};

} // namespace bench
