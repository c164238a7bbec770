// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A Prompt that records every message and answers at once, so tests never block.

#include "kit/prompt.h"

#include <QList>

namespace testsupport {

struct PromptCall {
    QString title;
    QString text;
    kit::PromptIcon icon;
    kit::PromptButtons buttons;
};

class RecordingPrompt : public kit::Prompt {
public:
    kit::PromptAnswer show(const QString &title, const QString &text, kit::PromptIcon icon,
                           kit::PromptButtons buttons) override
    {
        calls.append({title, text, icon, buttons});
        if (onShow)
            onShow(calls.last());
        return answer;
    }

    QStringList texts() const
    {
        QStringList all;
        for (const auto &call : calls)
            all << call.text;
        return all;
    }

    QList<PromptCall> calls;
    kit::PromptAnswer answer = kit::PromptAnswer::Ok;
    std::function<void(const PromptCall &)> onShow;
};

} // namespace testsupport
