#pragma once
// The real Prompt: modal QMessageBox windows.

#include "app/prompt.h"

class QWidget;

namespace app {

class MessagePrompt : public Prompt {
public:
    PromptAnswer show(const QString &title, const QString &text, PromptIcon icon,
                      PromptButtons buttons) override;
};

} // namespace app
