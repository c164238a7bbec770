#pragma once
// The real Prompt: modal QMessageBox windows.

#include "kit/prompt.h"

class QWidget;

namespace kit {

class MessagePrompt : public Prompt {
public:
    PromptAnswer show(const QString &title, const QString &text, PromptIcon icon,
                      PromptButtons buttons) override;
};

} // namespace kit
