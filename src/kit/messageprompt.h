// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real Prompt: modal QMessageBox windows over the window that asks. A box must have that
// window as its parent whatever holds the focus: a box without one counts as a window of its
// own, and closing it while no other such window is shown would end the program.

#include "kit/prompt.h"

#include <QPointer>
#include <QWidget>

namespace kit {

class MessagePrompt : public Prompt {
public:
    explicit MessagePrompt(QWidget *window) : window_(window) {}
    PromptAnswer show(const QString &title, const QString &text, PromptIcon icon,
                      PromptButtons buttons) override;

private:
    QPointer<QWidget> window_;
};

} // namespace kit
