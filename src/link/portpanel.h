#pragma once
// The port list Combo1, the baud list Combo2 and the settings save cmdCom.

#include "app/formcontext.h"

#include <QObject>

namespace rtu {

class PortPanel : public QObject {
    Q_OBJECT
public:
    PortPanel(const app::FormContext &ctx, QObject *parent = nullptr);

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

private:
    app::FormContext ctx_;
};

} // namespace rtu
