// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The port list Combo1, the baud list Combo2 and the settings save cmdCom.

#include "kit/formcontext.h"
#include "mscomm/linkwatcher.h"

#include <QHash>
#include <QObject>

class QComboBox;

namespace app {

class PortPanel : public QObject {
    Q_OBJECT
public:
    PortPanel(const kit::FormContext &ctx, QObject *parent = nullptr);

    // Start-up step 5: configures MSComm1 from PortNumber and BaudRate; the port stays closed.
    void configureAtStartup();
    // Selects entry index of Combo1 (0 = "COM1") and runs the port-selection action.
    void selectPortEntry(int index);
    // The port-selection action for entry index.
    void portSelected(int index);
    // The click on cmdCom.
    void saveSettings();
    // The two actions' OpenOnComm.
    void OpenOnComm();

    // Tooltip of Combo1 entry index: the device it opens and, after a failed open or a lost
    // adapter, why.
    QString entryToolTip(int index) const;
    // The watcher's news of the port: a port open again no longer shows why it was lost.
    void showLinkEvent(const rtu::LinkEvent &event);

private:
    QComboBox *portList() const;
    bool portStillOpen();
    void openAndRemember();
    void refreshToolTips();

    kit::FormContext ctx_;
    QHash<int, QString> failures_; // port number -> why it did not open or was lost
};

} // namespace app
