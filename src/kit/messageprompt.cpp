// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/messageprompt.h"

#include <QMessageBox>

namespace kit {

namespace {

QMessageBox::Icon boxIcon(PromptIcon icon)
{
    // Warning and Exclamation share one icon, as QMessageBox has no separate one for the second.
    switch (icon) {
    case PromptIcon::Information: return QMessageBox::Information;
    case PromptIcon::Warning:
    case PromptIcon::Exclamation: return QMessageBox::Warning;
    case PromptIcon::Critical: return QMessageBox::Critical;
    case PromptIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

PromptAnswer MessagePrompt::show(const QString &title, const QString &text, PromptIcon icon,
                                 PromptButtons buttons)
{
    // window_ is a QPointer, so it turns null, not dangling, if the window is destroyed before
    // this call.
    QMessageBox box(boxIcon(icon), title.isEmpty() ? kApplicationTitle : title, text,
                    buttons == PromptButtons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel
                                                       : QMessageBox::Ok,
                    window_);
    // exec() blocks until the operator answers. Closing a box that has a Cancel button counts as
    // Cancel; with Ok alone the answer is Ok.
    return box.exec() == QMessageBox::Cancel ? PromptAnswer::Cancel : PromptAnswer::Ok;
}

} // namespace kit
