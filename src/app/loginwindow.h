// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// frmLogin: the program's first window. It makes sure the account files exist, fills its boxes
// from the remembered login, checks a login against the user store and opens the main window.

#include "kit/prompt.h"
#include "accounts/usertable.h"
#include "files/filelayout.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace app {

class MainWindow;
class SecretProtector;

class LoginWindow : public QDialog {
    Q_OBJECT
public:
    // Makes a main window for a login check; tests give theirs its file-dialog seam.
    using MainWindowFactory = std::function<std::unique_ptr<MainWindow>()>;

    // Runs the window's start (account files, remembered login, user table) at once. protector
    // null: the libsodium form under the user's config folder.
    // The program's window: real message boxes over this window, and the main window it opens
    // shows its own over itself.
    LoginWindow(const rtu::FileLayout &files, UserTable &users, SecretProtector *protector = nullptr,
                QWidget *parent = nullptr);
    // Every message of this window and of the main window it opens goes through prompt.
    LoginWindow(const rtu::FileLayout &files, kit::Prompt &prompt, UserTable &users,
                SecretProtector *protector = nullptr, QWidget *parent = nullptr);
    ~LoginWindow() override;

    void setMainWindowFactory(MainWindowFactory factory) { factory_ = std::move(factory); }

    // The cmdOK action.
    void loginCheck();

    // The window a good login opened; null before.
    MainWindow *mainWindow() const { return main_.get(); }

signals:
    // A good login: the main window is shown and this window is closed.
    void loggedIn(app::MainWindow *window);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Where both public constructors meet; prompt null: real boxes over this window.
    LoginWindow(const rtu::FileLayout &files, kit::Prompt *prompt, UserTable &users,
                SecretProtector *protector, QWidget *parent, bool);
    void buildControls();
    void start();
    void prepareFiles();
    QString folderToCheck() const;
    bool remember(const QList<int> &matches, const QString &typedPassword);
    bool openMainWindow();
    void reportLoginFailure();
    QString file(const QString &name) const;

    rtu::FileLayout files_;
    std::unique_ptr<kit::Prompt> ownPrompt_;
    kit::Prompt *prompt_ = nullptr;
    UserTable &users_;
    std::unique_ptr<SecretProtector> ownProtector_;
    SecretProtector *protector_ = nullptr;
    MainWindowFactory factory_;
    std::unique_ptr<MainWindow> main_;
    QLineEdit *userName_ = nullptr;
    QLineEdit *password_ = nullptr;
    QCheckBox *remember_ = nullptr;
};

} // namespace app
