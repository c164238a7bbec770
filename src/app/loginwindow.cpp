// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/loginwindow.h"

#include "accounts/accounts.h"
#include "app/firststart.h"
#include "app/mainwindow.h"
#include "accounts/secretprotector.h"
#include "accounts/accounttexts.h"
#include "kit/messageprompt.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <limits>

namespace app {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(frmLogin)
};

QString kSystemTitle()
{
    return Text::tr("系统提示");
}

QString kErrorTitle()
{
    return Text::tr("系统出错提示");
}

QFont titleFont()
{
    QFont font;
    // 黑体 where it is installed, else a CJK sans of the system.
    font.setFamilies({QStringLiteral("黑体"), QStringLiteral("SimHei"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                      QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(15);
    return font;
}

void makeWhite(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::white);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QPushButton *plainButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Enter is the window's to handle, not a default button's.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

LoginWindow::LoginWindow(const rtu::FileLayout &files, UserTable &users, SecretProtector *protector,
                         QWidget *parent)
    : LoginWindow(files, nullptr, users, protector, parent, true)
{
}

LoginWindow::LoginWindow(const rtu::FileLayout &files, kit::Prompt &prompt, UserTable &users,
                         SecretProtector *protector, QWidget *parent)
    : LoginWindow(files, &prompt, users, protector, parent, true)
{
}

LoginWindow::LoginWindow(const rtu::FileLayout &files, kit::Prompt *prompt, UserTable &users,
                         SecretProtector *protector, QWidget *parent, bool)
    : QDialog(parent), files_(files), prompt_(prompt), users_(users),
      protector_(protector)
{
    if (!prompt_) {
        ownPrompt_ = std::make_unique<kit::MessagePrompt>(this);
        prompt_ = ownPrompt_.get();
    }
    if (!protector_) {
        ownProtector_ = std::make_unique<SodiumSecretProtector>();
        protector_ = ownProtector_.get();
    }
    buildControls();
    start();
}

LoginWindow::~LoginWindow() = default;

QString LoginWindow::file(const QString &name) const
{
    return files_.settingsPath(name);
}

void LoginWindow::buildControls()
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(Text::tr("登录"));
    // A fixed dialog frame: title and close button only, no minimise or maximise button. Not a
    // tool window: that would keep it out of the task bar, but a tool window does not count as
    // one that keeps the program running, and the program must live while this window is up.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(417, 237);
    makeWhite(this);

    auto *title = new QLabel(Text::tr("QT6400多通道温度采集仪工具软件"), this);
    title->setObjectName(QStringLiteral("Label1"));
    title->setFont(titleFont());
    title->setAlignment(Qt::AlignCenter);
    title->setGeometry(0, 14, 417, 36);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("fieldPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    makeWhite(panel);
    panel->setGeometry(32, 60, 353, 160);

    auto *nameLabel = new QLabel(Text::tr("用户名(&U):"), panel);
    nameLabel->setObjectName(QStringLiteral("lblLabels(0)"));
    nameLabel->setGeometry(24, 18, 80, 24);
    userName_ = new QLineEdit(panel);
    userName_->setObjectName(QStringLiteral("txtUserName"));
    userName_->setGeometry(108, 18, 210, 24);
    nameLabel->setBuddy(userName_);

    auto *passwordLabel = new QLabel(Text::tr("密  码(&P):"), panel);
    passwordLabel->setObjectName(QStringLiteral("lblLabels(1)"));
    passwordLabel->setGeometry(24, 52, 80, 24);
    password_ = new QLineEdit(panel);
    password_->setObjectName(QStringLiteral("txtPassword"));
    password_->setEchoMode(QLineEdit::Password);
    // "*" for each character, as the add-user box shows it, whatever the style's own mask.
    password_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    password_->setGeometry(108, 52, 210, 24);
    passwordLabel->setBuddy(password_);

    remember_ = new QCheckBox(Text::tr("记住用户名和密码"), panel);
    remember_->setObjectName(QStringLiteral("Check1"));
    remember_->setGeometry(108, 84, 210, 22);

    auto *ok = plainButton(QStringLiteral("cmdOK"), Text::tr("确定"), panel);
    ok->setGeometry(108, 116, 96, 28);
    auto *cancel = plainButton(QStringLiteral("cmdCancel"), Text::tr("取消"), panel);
    cancel->setGeometry(222, 116, 96, 28);

    setTabOrder(userName_, password_);
    setTabOrder(password_, remember_);
    setTabOrder(remember_, ok);
    setTabOrder(ok, cancel);

    connect(userName_, &QLineEdit::returnPressed, password_, [this] { password_->setFocus(); });
    connect(password_, &QLineEdit::returnPressed, this, &LoginWindow::loginCheck);
    connect(ok, &QPushButton::clicked, this, &LoginWindow::loginCheck);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Where the account files could not be made: the program's folder, or the user's own.
QString LoginWindow::folderToCheck() const
{
    if (files_.kind() == rtu::FileLayout::Kind::BesideProgram)
        return Text::tr("程序所在文件夹");
    return Text::tr("文件夹%1").arg(QDir::toNativeSeparators(files_.settingsFolder()));
}

// The account files, and in the per-user layout the folders and default settings first.
void LoginWindow::prepareFiles()
{
    const FirstStart first = app::prepareFiles(files_);
    const QString folder = QDir::toNativeSeparators(files_.settingsFolder());
    if (!first.ok)
        prompt_->show(kSystemTitle(), Text::tr("文件夹%1无法写入设置，请检查后再操作").arg(folder),
                     kit::PromptIcon::Warning);
    if (!createLoginFileIfMissing(file(kLoginFile)))
        prompt_->show(kSystemTitle(),
                     Text::tr("用户文件login.set无法创建，请检查%1是否可写").arg(folderToCheck()),
                     kit::PromptIcon::Warning);
    if (!createStartLoginFileIfMissing(file(kStartLoginFile)))
        prompt_->show(kSystemTitle(),
                     Text::tr("登录记录文件startlogin.set无法创建，请检查%1是否可写").arg(folderToCheck()),
                     kit::PromptIcon::Warning);
    // Said once the folder holds all that a login needs.
    if (!first.written.isEmpty())
        prompt_->show(kSystemTitle(),
                     Text::tr("首次运行，已在文件夹%1中写入默认设置%2")
                         .arg(folder, first.written.join(Text::tr("和"))),
                     kit::PromptIcon::Information);
}

void LoginWindow::start()
{
    prepareFiles();

    // The remembered logins only grow: every record is read so that the newest one wins.
    const AccountFile remembered =
        readAccountFile(file(kStartLoginFile), std::numeric_limits<int>::max());
    if (remembered.status == FileRead::Unreadable)
        prompt_->show(kSystemTitle(), Text::tr("登录记录文件startlogin.set无法读取，请检查后再操作"),
                     kit::PromptIcon::Warning);
    if (!remembered.records.isEmpty()) {
        const AccountRecord &last = remembered.records.last();
        userName_->setText(last.name);
        // A password protected for another user, or under a lost key, is not guessed at.
        password_->setText(protector_->unprotect(last.field).value_or(QString()));
    }

    if (!readUserStore(file(kLoginFile), users_))
        prompt_->show(kSystemTitle(), texts::unreadableLoginFile(), kit::PromptIcon::Warning);

    if (userName_->text().isEmpty())
        userName_->setFocus();
    else
        password_->setFocus();
}

void LoginWindow::loginCheck()
{
    users_.CurrentUser.clear();
    const QString name = userName_->text();
    const QString typedPassword = password_->text();
    if (name.isEmpty()) {
        prompt_->show(kErrorTitle(), Text::tr("用户名不能为空!"), kit::PromptIcon::Warning);
        return;
    }
    const QList<int> matches = matchingSlots(users_, name, typedPassword);
    if (matches.isEmpty()) {
        prompt_->show(kErrorTitle(), Text::tr("用户名或密码错误!"), kit::PromptIcon::Warning);
        return;
    }
    users_.CurrentUser = users_.UserNames.at(matches.last());
    if (remember_->isChecked() && !remember(matches, typedPassword))
        return;
    if (!openMainWindow())
        reportLoginFailure();
}

void LoginWindow::reportLoginFailure()
{
    prompt_->show(Text::tr("提示"),
                 Text::tr(" 登录失败，请检查您是否有此权限或与系统管理员联系！"),
                 kit::PromptIcon::Warning);
}

// One record per matching slot, all appended together or none.
bool LoginWindow::remember(const QList<int> &matches, const QString &typedPassword)
{
    QList<AccountRecord> records;
    for (int slot : matches) {
        const QString &name = users_.UserNames.at(slot);
        // The password goes in sealed, which never holds a quote or a line break.
        if (!fitsRecord(name)) {
            prompt_->show(kSystemTitle(), texts::unstorableName(), kit::PromptIcon::Warning);
            return false;
        }
        const auto sealed = protector_->protect(typedPassword);
        if (!sealed) {
            records.clear();
            break;
        }
        records.append({name, *sealed});
    }
    if (records.isEmpty() || !appendAccountRecords(file(kStartLoginFile), records)) {
        reportLoginFailure();
        return false;
    }
    return true;
}

// A fresh main window each time: a start-up that failed leaves nothing behind, and the next
// login check runs it again from its first step.
bool LoginWindow::openMainWindow()
{
    main_.reset();
    if (factory_)
        main_ = factory_();
    else if (ownPrompt_)
        main_ = std::make_unique<MainWindow>(files_, users_);
    else
        main_ = std::make_unique<MainWindow>(files_, *prompt_, users_);
    if (!main_->startUp()) {
        main_.reset();
        return false;
    }
    main_->show();
    accept();
    emit loggedIn(main_.get());
    return true;
}

void LoginWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter that a control let through (a button, the check box) does nothing; only Enter
        // reaching the window with no control focused runs the check.
        if (!focusWidget())
            loginCheck();
        event->accept();
        return;
    case Qt::Key_Escape:
        // The window has no cancel button: Escape does not close it.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

} // namespace app
