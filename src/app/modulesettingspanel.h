// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The module-settings frame Frame17 and its save cmdSaveSet.

#include "kit/formcontext.h"
#include "accounts/usertable.h"

#include <QObject>

namespace app {

class ModuleSettingsPanel : public QObject {
    Q_OBJECT
public:
    ModuleSettingsPanel(const kit::FormContext &ctx, UserTable &users, QObject *parent = nullptr);

    // The click on cmdSaveSet: checks the four boxes and writes ModSet.set. The running
    // program keeps the values it read at start.
    void saveSettings();

private:
    kit::FormContext ctx_;
    UserTable &users_;
};

} // namespace app
