// SPDX-License-Identifier: GPL-3.0-or-later
#include "accounts/userspanel.h"

#include "accounts/accounts.h"
#include "accounts/passwordhash.h"
#include "accounts/accounttexts.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace app {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(UsersPanel)
};

QString kSystemTitle()
{
    return Text::tr("系统提示");
}

} // namespace

// The context is copied but the table is held by reference, so users must outlive this panel. The
// buttons are looked up by name once, here, and both clicks end in slots that change the login
// file and the shared table together.
UsersPanel::UsersPanel(const kit::FormContext &ctx, UserTable &users, QObject *parent)
    : QObject(parent), ctx_(ctx), users_(users)
{
    connect(kit::control<QPushButton>(ctx_.form, QStringLiteral("cmdAddUser")), &QPushButton::clicked,
            this, &UsersPanel::addUser);
    connect(kit::control<QPushButton>(ctx_.form, QStringLiteral("CmdDelUser")), &QPushButton::clicked,
            this, &UsersPanel::deleteUser);
}

QString UsersPanel::loginFile() const
{
    return ctx_.files.settingsPath(kLoginFile);
}

void UsersPanel::fillUserList()
{
    auto *list = kit::control<QListWidget>(ctx_.form, QStringLiteral("UserName"));
    list->clear();
    // UserNames keeps a string for each of its 101 slots, used or not, so UserCount and not the
    // list's size says where the users end.
    for (int slot = 0; slot < users_.UserCount; ++slot)
        list->addItem(users_.UserNames.at(slot));
}

// Each check returns before the file, the table or the list has changed, so a refused name leaves
// all three as they were.
void UsersPanel::addUser()
{
    const QString name = kit::control<QLineEdit>(ctx_.form, QStringLiteral("txtAddUser"))->text();
    const QString password = kit::control<QLineEdit>(ctx_.form, QStringLiteral("txtAddPass"))->text();
    kit::Prompt &prompt = *ctx_.prompt;
    if (name.isEmpty()) {
        prompt.show(kSystemTitle(), Text::tr("用户名不能为空，请输入正确的用户名！"),
                    kit::PromptIcon::Information);
        return;
    }
    if (hasUser(users_, name)) {
        prompt.show(kSystemTitle(), Text::tr("已经有同名的用户名存在，请重新输入新的用户名!"));
        return;
    }
    // The password goes in hashed, which never holds a quote or a line break.
    if (!fitsRecord(name)) {
        prompt.show(kSystemTitle(), texts::unstorableName(), kit::PromptIcon::Warning);
        return;
    }
    // Slots is 101: a count of 100 still leaves slot 100 free and passes, a count of 101 is
    // refused.
    if (users_.UserCount >= UserTable::Slots) {
        prompt.show(kSystemTitle(), Text::tr("用户数已达到101个，不能再增加用户"),
                    kit::PromptIcon::Warning);
        return;
    }
    // The file is written before the table is touched. Without a hash the append is not tried at
    // all, and when either step fails the table and the list still show the old users.
    const auto stored = hashPassword(password);
    if (!stored || !appendAccountRecords(loginFile(), {{name, *stored}})) {
        prompt.show(kSystemTitle(), Text::tr("用户文件login.set无法写入，用户未增加，请检查后再操作"),
                    kit::PromptIcon::Warning);
        return;
    }
    // From here the user counts as added: a failed read brings a warning, but the list is still
    // refilled and the success message still follows.
    if (!readUserStore(loginFile(), users_)) {
        // The record is in the file; the table follows it so list and file still agree.
        QList<AccountRecord> records = tableRecords(users_);
        records.append({name, *stored});
        fillUserTable(users_, records);
        prompt.show(kSystemTitle(), texts::unreadableLoginFile(), kit::PromptIcon::Warning);
    }
    fillUserList();
    prompt.show(Text::tr("KOVA3306系统添加用户成功!"), Text::tr("添加用户成功"));
}

void UsersPanel::deleteUser()
{
    auto *list = kit::control<QListWidget>(ctx_.form, QStringLiteral("UserName"));
    const QList<QListWidgetItem *> selected = list->selectedItems();
    if (selected.isEmpty()) {
        ctx_.prompt->show(kSystemTitle(), Text::tr("请您选择您要删除的用户名！"),
                          kit::PromptIcon::Warning);
        fillUserList();
        list->setFocus();
        return;
    }
    const QString doomed = selected.first()->text();
    // The first record always stays, whatever is selected.
    QList<AccountRecord> kept;
    const QList<AccountRecord> records = tableRecords(users_);
    // Records are matched by name, so each later record of that name goes: A, B, C, B with B
    // selected leaves A, C.
    for (int slot = 0; slot < records.size(); ++slot) {
        if (slot == 0 || records.at(slot).name != doomed)
            kept.append(records.at(slot));
    }
    // The shortened file has to be written first. If that fails, users_ and the list keep the
    // user, in step with the refusal shown; filling the table earlier would drop a user whose
    // removal was not saved.
    if (!rewriteAccountFile(loginFile(), kept)) {
        ctx_.prompt->show(kSystemTitle(),
                          Text::tr("用户文件login.set无法写入，用户未删除，请检查后再操作"),
                          kit::PromptIcon::Warning);
        list->setFocus();
        return;
    }
    fillUserTable(users_, kept);
    fillUserList();
    list->setFocus();
}

} // namespace app
