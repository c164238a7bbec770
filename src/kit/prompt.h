// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Operator messages go through this seam: the program shows real message boxes, tests answer
// them without blocking. Plain C++: features and tests use it without a window.

#include <QString>

namespace kit {

enum class PromptIcon { None, Information, Warning, Exclamation, Critical };
enum class PromptButtons { Ok, OkCancel };
enum class PromptAnswer { Ok, Cancel };

inline const QString kApplicationTitle = QStringLiteral("QT6400K");

class Prompt {
public:
    virtual ~Prompt() = default;
    // An empty title shows the application title "QT6400K".
    virtual PromptAnswer show(const QString &title, const QString &text,
                              PromptIcon icon = PromptIcon::None,
                              PromptButtons buttons = PromptButtons::Ok) = 0;
};

} // namespace kit
