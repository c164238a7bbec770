#pragma once
// The user list UserName and the add and delete buttons of FrmAddUser.

#include "app/formcontext.h"
#include "app/usertable.h"

#include <QObject>

namespace app {

class UsersPanel : public QObject {
    Q_OBJECT
public:
    UsersPanel(const FormContext &ctx, UserTable &users, QObject *parent = nullptr);

private:
    FormContext ctx_;
    UserTable &users_;
};

} // namespace app
