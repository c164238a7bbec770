#pragma once
// A Prompt that records every message and answers at once, so tests never block.

#include "app/prompt.h"

#include <QList>

namespace testsupport {

struct PromptCall {
    QString title;
    QString text;
    app::PromptIcon icon;
    app::PromptButtons buttons;
};

class RecordingPrompt : public app::Prompt {
public:
    app::PromptAnswer show(const QString &title, const QString &text, app::PromptIcon icon,
                           app::PromptButtons buttons) override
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
    app::PromptAnswer answer = app::PromptAnswer::Ok;
    std::function<void(const PromptCall &)> onShow;
};

} // namespace testsupport
