// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Operator messages that more than one window shows.

#include <QCoreApplication>
#include <QString>

namespace app::texts {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(AccountTexts)
};

// A password never stands in a record as typed (it is hashed or sealed); a name does.
inline QString unstorableName()
{
    return Text::tr("用户名中不能含有双引号或换行，请检查后再操作");
}
inline QString unreadableLoginFile()
{
    return Text::tr("用户文件login.set无法读取，请检查后再操作");
}

} // namespace app::texts
