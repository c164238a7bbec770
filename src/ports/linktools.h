// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What keeps the line in plain sight around the main window: the status bar, the watcher that
// reopens an unplugged adapter, and the tool windows frmPorts and frmScan behind the actions
// actPorts and actScan of the menu mnuTools.

#include "kit/formcontext.h"

#include <QObject>

namespace rtu { class LinkWatcher; }

namespace app {

class LinkStatus;
class PortsWindow;
class ScanWindow;

class LinkTools : public QObject {
    Q_OBJECT
public:
    LinkTools(const kit::FormContext &ctx, QObject *parent = nullptr);

    // The status bar's port, open state and line settings, read again.
    void refreshStatus();

    // The watcher (objectName "linkWatcher") is where a traffic monitor learns of unplugs and
    // reconnections: its linkEvent signal.
    rtu::LinkWatcher &watcher() { return *watcher_; }
    LinkStatus &status() { return *status_; }
    PortsWindow &portsWindow() { return *ports_; }
    ScanWindow &scanWindow() { return *scan_; }

private:
    void addActions();
    void watchPortChanges();
    static void showWindow(QWidget *window);

    kit::FormContext ctx_;
    rtu::LinkWatcher *watcher_ = nullptr;
    LinkStatus *status_ = nullptr;
    PortsWindow *ports_ = nullptr;
    ScanWindow *scan_ = nullptr;
};

} // namespace app
