// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user table shared by the login window and the main window.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace app {

struct UserTable {
    static constexpr int Slots = 101; // slots 0 to 100

    QStringList UserNames = QStringList(Slots, QString());
    QStringList UserPasswords = QStringList(Slots, QString()); // password fields as stored
    qint16 UserCount = 0;
    QString CurrentUser;
};

} // namespace app
