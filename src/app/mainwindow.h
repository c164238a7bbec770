// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// frmMain: the program's working window. It owns the serial component, the dispatcher and the
// window-level values, and gives each feature panel the controls it uses.

#include "kit/formcontext.h"
#include "accounts/usertable.h"
#include "mscomm/dispatcher.h"
#include "mscomm/road.h"
#include "mscomm/linkstate.h"
#include "mscomm/serialcomm.h"

#include <QWidget>
#include <memory>


namespace acquisition { class AcquisitionPanel; class ReadingsFeed; class ReadingsRecorder; }
namespace serials { class SerialsPanel; }
namespace address { class AddressPanel; }

namespace app {

class LinkTools;
class ModuleSettingsPanel;
class MonitorWindow;
class PortPanel;
class TrendWindow;
class UsersPanel;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // The program's window: real message boxes over this window. dialog may be null: the
    // window then makes the real file dialog. The window takes the dialog as its child.
    MainWindow(const rtu::FileLayout &files, UserTable &users, kit::CommonDialog *dialog = nullptr,
               QWidget *parent = nullptr);
    // Every message goes through prompt (tests answer it).
    MainWindow(const rtu::FileLayout &files, kit::Prompt &prompt, UserTable &users,
               kit::CommonDialog *dialog = nullptr, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence: settings files, boxes, port, user list. False when a settings
    // file is missing or unreadable; the window is then not to be shown.
    bool startUp();

    const kit::FormContext &context() const { return ctx_; }
    rtu::LinkState &state() { return state_; }
    rtu::Road &road() { return *road_; }
    const rtu::ModuleSettings &moduleSettings() const { return module_; }
    PortPanel &portPanel() { return *portPanel_; }
    LinkTools &linkTools() { return *linkTools_; }
    acquisition::ReadingsFeed &readingsFeed() { return *readingsFeed_; }
    acquisition::ReadingsRecorder &readingsRecorder() { return *recorder_; }
    // frmTrend, made when the operator first opens it (actTrend).
    TrendWindow *trendWindow(bool make = true);
    // frmMonitor, made the first time actMonitor opens it; null before.
    MonitorWindow *monitor() const { return monitor_; }

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Where both public constructors meet; prompt null: real boxes over this window.
    MainWindow(const rtu::FileLayout &files, kit::Prompt *prompt, UserTable &users,
               kit::CommonDialog *dialog, QWidget *parent, bool);

    std::unique_ptr<kit::Prompt> ownPrompt_;
    void addMonitorAction();
    void openMonitor();

    rtu::LinkState state_;
    rtu::ModuleSettings module_;
    UserTable &users_;
    rtu::SerialComm *port_ = nullptr;
    rtu::ReplyDispatcher *dispatcher_ = nullptr;
    rtu::Road *road_ = nullptr;
    kit::FormContext ctx_;
    PortPanel *portPanel_ = nullptr;
    acquisition::AcquisitionPanel *acquisition_ = nullptr;
    serials::SerialsPanel *serials_ = nullptr;
    address::AddressPanel *address_ = nullptr;
    ModuleSettingsPanel *moduleSettingsPanel_ = nullptr;
    UsersPanel *usersPanel_ = nullptr;
    LinkTools *linkTools_ = nullptr;
    acquisition::ReadingsFeed *readingsFeed_ = nullptr;
    acquisition::ReadingsRecorder *recorder_ = nullptr;
    TrendWindow *trend_ = nullptr;
    MonitorWindow *monitor_ = nullptr;
    bool realDialog_ = false; // the window made CommonDialog1 itself
};

} // namespace app
