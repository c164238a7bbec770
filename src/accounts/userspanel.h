// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user list UserName and the add and delete buttons of FrmAddUser.

#include "kit/formcontext.h"
#include "accounts/usertable.h"

#include <QObject>

namespace app {

class UsersPanel : public QObject {
    Q_OBJECT
public:
    UsersPanel(const kit::FormContext &ctx, UserTable &users, QObject *parent = nullptr);

    // The UserName list emptied and filled with the names of slots 0 to UserCount - 1.
    void fillUserList();

    // The clicks on cmdAddUser and CmdDelUser.
    void addUser();
    void deleteUser();

private:
    QString loginFile() const;

    kit::FormContext ctx_;
    UserTable &users_;
};

} // namespace app
